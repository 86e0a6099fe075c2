// expect: link refuses: orvane::definedNowhere(); renameat2
//
// A call that compiles but that nothing on a Mac resolves fails the link,
// a C function missing from macOS's libSystem as well as a function of the
// app's own; the symbols of the libraries the Mac build brings (libcurl,
// libzip, RE2) do not.
#include <curl/curl.h>
#include <re2/re2.h>
#include <zip.h>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int);
namespace orvane {
int definedNowhere();
}

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  zip_error_t error;
  zip_error_init(&error);
  const bool match = re2::RE2::FullMatch("orvane", "o.*");
  return renameat2(0, "a", 0, "b", 0) + orvane::definedNowhere() + (match ? 1 : 0);
}
