#include "platform/system_proxy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;

// What a proxy tool acting as "system proxy" leaves behind, per-interface
// copy included (with other values, so that reading it would show).
const char* kProxyTool = R"(<dictionary> {
  ExceptionsList : <array> {
    0 : 127.0.0.1
    1 : 192.168.0.0/16
    2 : 10.0.0.0/8
    3 : localhost
    4 : *.local
    5 : *.crashlytics.com
  }
  ExcludeSimpleHostnames : 1
  FTPPassive : 1
  HTTPEnable : 1
  HTTPPort : 7890
  HTTPProxy : 127.0.0.1
  HTTPSEnable : 1
  HTTPSPort : 7890
  HTTPSProxy : 127.0.0.1
  ProxyAutoConfigEnable : 0
  SOCKSEnable : 1
  SOCKSPort : 7891
  SOCKSProxy : 127.0.0.1
  __SCOPED__ : <dictionary> {
    en0 : <dictionary> {
      ExceptionsList : <array> {
        0 : scoped.test
      }
      HTTPEnable : 1
      HTTPPort : 1
      HTTPProxy : scoped.test
      ProxyAutoDiscoveryEnable : 1
    }
  }
}
)";

// The HTTP entries of a dictionary with `http` in place of its usual lines.
std::string withHTTP(const std::string& http, const std::string& exceptions = "") {
  return "<dictionary> {\n  ExceptionsList : <array> {\n" + exceptions + "  }\n" + http + "  HTTPSEnable : 0\n}\n";
}

TEST(ParseScutilProxy, ManualProxiesAndTheirExceptions) {
  const std::string httpOnly = "  HTTPEnable : 1\n  HTTPPort : 3128\n  HTTPProxy : proxy.corp.test\n";
  static const struct {
    const char* what;
    std::string text;
    ProxySettings expected;
  } cases[] = {
      {"proxy tool: all three, per-interface copy ignored",
       kProxyTool,
       {"http://127.0.0.1:7890", "http://127.0.0.1:7890", "socks5h://127.0.0.1:7891",
        "127.0.0.1,192.168.0.0/16,10.0.0.0/8,localhost,.local,.crashlytics.com"}},
      {"HTTP only, macOS's default exceptions",
       withHTTP(httpOnly, "    0 : *.local\n    1 : 169.254/16\n"),
       {"http://proxy.corp.test:3128", "", "", ".local,169.254.0.0/16"}},
      {"exceptions no_proxy cannot say are left out, repeats once",
       withHTTP(httpOnly,
                "    0 : 192.168.*\n    1 : <local>\n    2 : *.*\n    3 : 10/8\n    4 : 300.1/8\n    5 : fe80::1\n"
                "    6 : .local\n    7 : *.local\n    8 : a.test:80x\n    9 : 10.1.2.3/33\n   10 : *\n"),
       {"http://proxy.corp.test:3128", "", "", "10.0.0.0/8,fe80::1,.local,*"}},
      {"IPv6 proxy host in brackets",
       withHTTP("  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : ::1\n"),
       {"http://[::1]:8080", "", "", ""}},
      {"SOCKS only",
       "<dictionary> {\n  SOCKSEnable : 1\n  SOCKSPort : 1080\n  SOCKSProxy : socks.test\n}\n",
       {"", "", "socks5h://socks.test:1080", ""}},
      {"Windows line ends",
       "<dictionary> {\r\n  HTTPSEnable : 1\r\n  HTTPSPort : 443\r\n  HTTPSProxy : p.test\r\n}\r\n",
       {"", "http://p.test:443", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProxySettings got = parseScutilProxy(c.text);
    EXPECT_EQ(got.http, c.expected.http);
    EXPECT_EQ(got.https, c.expected.https);
    EXPECT_EQ(got.socks, c.expected.socks);
    EXPECT_EQ(got.noProxy, c.expected.noProxy);
  }
}

TEST(ParseScutilProxy, NothingWithoutAUsableManualProxy) {
  const std::string exceptions = "    0 : *.local\n";
  static const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a Mac without proxies (exceptions alone)",
       withHTTP("  HTTPEnable : 0\n  HTTPPort : 8080\n  HTTPProxy : p.test\n", exceptions)},
      {"PAC only",
       "<dictionary> {\n  ProxyAutoConfigEnable : 1\n  ProxyAutoConfigURLString : "
       "http://127.0.0.1:1089/proxy.pac\n}\n"},
      {"PAC beside a manual proxy",
       "<dictionary> {\n  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : p.test\n"
       "  ProxyAutoConfigEnable : 1\n  ProxyAutoConfigURLString : http://pac.test/p.pac\n}\n"},
      {"automatic discovery beside a manual proxy",
       "<dictionary> {\n  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : p.test\n  ProxyAutoDiscoveryEnable : "
       "1\n}\n"},
      {"no port", withHTTP("  HTTPEnable : 1\n  HTTPProxy : p.test\n")},
      {"port 0", withHTTP("  HTTPEnable : 1\n  HTTPPort : 0\n  HTTPProxy : p.test\n")},
      {"port 65536", withHTTP("  HTTPEnable : 1\n  HTTPPort : 65536\n  HTTPProxy : p.test\n")},
      {"no host", withHTTP("  HTTPEnable : 1\n  HTTPPort : 8080\n")},
      {"host with shell syntax", withHTTP("  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : $(touch x)\n")},
      {"host with a quote", withHTTP("  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : a\"b.test\n")},
      {"host with user and password", withHTTP("  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : u:p@p.test\n")},
      {"enable other than 1", withHTTP("  HTTPEnable : true\n  HTTPPort : 8080\n  HTTPProxy : p.test\n")},
      {"empty output", ""},
      {"cut short", "<dictionary> {\n  HTTPEnable : 1\n  HTTPPort : 8080\n  HTTPProxy : p.test\n"},
      {"not a dictionary", "HTTPEnable : 1\nHTTPPort : 8080\nHTTPProxy : p.test\n"},
      {"an error message", "scutil: could not connect to configd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parseScutilProxy(c.text), ProxySettings{});
  }
}

TEST(ProxyVariablesSet, EitherCaseOfTheFourNamesEvenEmpty) {
  static const struct {
    const char* entry;
    bool set;
  } cases[] = {
      {"http_proxy=http://p.test:1", true},
      {"HTTPS_PROXY=", true},
      {"all_proxy=socks5h://p.test:1", true},
      {"NO_PROXY=*", true},
      {"no_proxy=a.test", true},
      {"Http_Proxy=http://p.test:1", false},
      {"ftp_proxy=http://p.test:1", false},
      {"HTTP_PROXY_X=1", false},
      {"xhttp_proxy=1", false},
      {"PATH=/usr/bin", false},
      {"A=http_proxy=x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxyVariablesSet({"HOME=/h", c.entry, "LANG=C"}), c.set) << c.entry;
  }
  EXPECT_FALSE(proxyVariablesSet({}));
}

TEST(ProxyForScheme, SchemeProxyThenSocksThenDirect) {
  const ProxySettings all{"http://h.test:1", "http://s.test:2", "socks5h://k.test:3", ""};
  EXPECT_EQ(proxyForScheme(all, "http"), "http://h.test:1");
  EXPECT_EQ(proxyForScheme(all, "https"), "http://s.test:2");
  const ProxySettings httpAndSocks{"http://h.test:1", "", "socks5h://k.test:3", ""};
  EXPECT_EQ(proxyForScheme(httpAndSocks, "https"), "socks5h://k.test:3");
  const ProxySettings httpOnly{"http://h.test:1", "", "", ""};
  EXPECT_EQ(proxyForScheme(httpOnly, "https"), "");
}

// scutil along the wizard's PATH, as the stand-in plays it.
class ReadScutilProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(symlink(ORVANE_SOURCE_DIR "/tests/standins/scutil", (bin_ / "scutil").c_str()), 0);
    writeTestFile(dir_ / "proxy.txt", kProxyTool);
  }

  TempDir bin_;
  TempDir dir_;
  ScopedEnv path_{"PATH", bin_.path() + ":/usr/bin:/bin"};
  ScopedEnv file_{"SCUTIL_PROXY_FILE", dir_ / "proxy.txt"};
  ScopedEnv log_{"SCUTIL_LOG", dir_ / "scutil.log"};
};

TEST_F(ReadScutilProxy, ReadsWhatScutilPrints) {
  EXPECT_EQ(readScutilProxy(), parseScutilProxy(kProxyTool));
  EXPECT_EQ(readScutilProxy().http, "http://127.0.0.1:7890");
  EXPECT_EQ(readTestFile(dir_ / "scutil.log"), "--proxy\n--proxy\n");
}

// A proxy variable of the wizard's own, even an empty one, means that no
// system proxy is wanted: scutil is not even started.
TEST_F(ReadScutilProxy, SystemProxyOnlyWithoutProxyVariables) {
  EXPECT_EQ(systemProxy({"PATH=/usr/bin", "HOME=/h"}), parseScutilProxy(kProxyTool));
  EXPECT_EQ(systemProxy({"PATH=/usr/bin", "no_proxy="}), ProxySettings{});
  EXPECT_EQ(readTestFile(dir_ / "scutil.log"), "--proxy\n");
}

TEST_F(ReadScutilProxy, NothingWhenScutilIsMissingFailsOrHangs) {
  {
    ScopedEnv failing("SCUTIL_EXIT", "1");
    EXPECT_EQ(readScutilProxy(), ProxySettings{});
  }
  {
    ScopedEnv hanging("SCUTIL_HANG", "1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readScutilProxy(std::chrono::milliseconds(300)), ProxySettings{});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 5.0);
  }
  EXPECT_EQ(readTestFile(dir_ / "scutil.log"), "--proxy\n--proxy\n");
  ScopedEnv noScutil("PATH", "/usr/bin:/bin");
  EXPECT_EQ(readScutilProxy(), ProxySettings{});
}

}  // namespace
}  // namespace orvane
