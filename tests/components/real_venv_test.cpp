// Component completion into a real Python virtual environment, laid out as
// pipx lays out the agent's: afterwards the dashboard package imports and
// works as part of orvane_cli.
#include <gtest/gtest.h>

#include <filesystem>

#include "components/completion.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;

// Signs in through the gate with a token and reaches the wrapped app.
constexpr char kSignInThroughTheGate[] = R"PY(
import io, re
from urllib.parse import urlencode
from orvane_cli.dashboard_auth import build_gate

def app(environ, start_response):
    start_response("200 OK", [("Content-Type", "text/plain")])
    return [environ["orvane.identity"].user.encode()]

gate = build_gate(app, secret="s" * 32, token="t" * 24, prefix="/dash")

def call(method, path, body=b"", cookie="", query=""):
    environ = {"REQUEST_METHOD": method, "PATH_INFO": path, "QUERY_STRING": query,
               "wsgi.input": io.BytesIO(body), "CONTENT_LENGTH": str(len(body)),
               "REMOTE_ADDR": "127.0.0.1", "HTTP_COOKIE": cookie}
    seen = {}
    def start_response(status, headers):
        seen["status"], seen["headers"] = status, dict(headers)
    body = b"".join(gate(environ, start_response))
    return seen["status"], seen["headers"], body

status, headers, _ = call("GET", "/dash/home")
assert status.startswith("303") and headers["Location"].startswith("/dash/auth/login"), status
status, _, page = call("GET", "/dash/auth/login", query="next=/dash/home")
csrf = re.search(rb'name="csrf" value="([^"]+)"', page).group(1).decode()
form = urlencode({"provider": "token", "token": "t" * 24, "csrf": csrf, "next": "/dash/home"})
status, headers, _ = call("POST", "/dash/auth/login", form.encode())
assert status.startswith("303"), status
cookie = headers["Set-Cookie"].split(";")[0]
status, _, body = call("GET", "/dash/home", cookie=cookie)
assert status == "200 OK" and body == b"owner", (status, body)
print("signed in")
)PY";

TEST(RealVenvTest, CompletedComponentsImportInTheAgentsEnvironment) {
  TempDir tmp;
  const std::string home = tmp / "home";
  ScopedEnv homeEnv("HOME", home);
  const std::string venv = home + "/.local/pipx/venvs/orvane-agent";
  auto made = runCommand(Command{
      .program = "/usr/bin/python3", .args = {"-m", "venv", "--without-pip", venv}, .capture = Capture::bothStreams});
  ASSERT_TRUE(made.ok()) << made.error().message();
  if (made->exitStatus != 0) GTEST_SKIP() << "python3 -m venv is not available: " << made->output;

  // The agent's own package, as the stand-in of orvane-agent leaves it.
  auto sitePackages = orvaneSitePackages();
  ASSERT_TRUE(sitePackages.ok()) << sitePackages.error().message();
  ASSERT_TRUE(sitePackages->starts_with(venv + "/")) << *sitePackages;
  writeTestFile(*sitePackages + "/orvane_cli/__init__.py", "\"\"\"The Orvane agent.\"\"\"\n");

  ASSERT_TRUE(ensureDashboardAuthModule().ok());
  ASSERT_TRUE(ensureUiTuiWorkspace().ok());
  EXPECT_TRUE(fs::is_directory(*sitePackages + "/ui-tui/packages"));

  // Run from a directory without the package, so only the venv can supply it.
  const std::string python = venv + "/bin/python";
  auto imported = runCommand(
      Command{.program = python, .args = {"-c", "import orvane_cli.dashboard_auth"}, .capture = Capture::bothStreams});
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(imported->exitStatus, 0) << imported->output;

  auto used =
      runCommand(Command{.program = python, .args = {"-c", kSignInThroughTheGate}, .capture = Capture::bothStreams});
  ASSERT_TRUE(used.ok());
  EXPECT_EQ(used->exitStatus, 0) << used->output;
  EXPECT_EQ(used->output, "signed in\n");
}

}  // namespace
}  // namespace orvane
