#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "temp_dir.h"

namespace orvane::testing {

// How the model service stand-in answers (the options of
// tests/standins/http/serve_model_service.py).
struct ModelServiceOptions {
  // The model service's port and api.json's; 0 for a free one.
  int port = 0;
  int apiJsonPort = 0;
  // "KEY=PLAN": the answers to KEY, one a request, the last one repeated
  // (200, 401, 403, another status, "drop").
  std::vector<std::string> keys = {};
  // The plan of every other key; empty for the stand-in's (401).
  std::string otherKeys = {};
  // The ids listed; empty for the stand-in's 36 realistic ones.
  std::vector<std::string> models = {};
  // Seconds before each answer of /v1/models.
  double delaySeconds = 0;
  // What both api.json locations name; empty for the model service itself.
  std::string apiBaseURL = {};
  // Locations ("cdn", "raw") that answer 502 with an HTML page instead.
  std::vector<std::string> apiJsonFail = {};
  // The api.json documents as serveDocument sets them, instead of the two
  // options above.
  bool documentsFromFiles = false;
};

// One request as the stand-in logged it.
struct ServiceRequest {
  int port = 0;
  std::string method;
  std::string path;    // as sent, query included
  std::string key;     // the bearer key; empty without one
  std::string result;  // the status sent, or the fault played

  // The Authorization header the request carried ("Bearer KEY"), empty
  // without a bearer key.
  std::string authorization() const { return key.empty() ? std::string() : "Bearer " + key; }
};

// tests/standins/http/serve_model_service.py on 127.0.0.1, the one
// stand-in of the model service and its api.json for every suite, started
// by the constructor (which fails the running test when it does not come
// up) and ended when the object goes.
class ModelServiceStandIn {
 public:
#if defined(ORVANE_SOURCE_DIR)
  // With the source folder the test executable was built with.
  explicit ModelServiceStandIn(ModelServiceOptions options = {})
      : ModelServiceStandIn(ORVANE_SOURCE_DIR, std::move(options)) {}
#endif
  ModelServiceStandIn(const std::string& sourceDir, ModelServiceOptions options);
  ~ModelServiceStandIn();
  ModelServiceStandIn(const ModelServiceStandIn&) = delete;
  ModelServiceStandIn& operator=(const ModelServiceStandIn&) = delete;

  // False when it did not start.
  bool running();
  int port() const { return port_; }
  int apiJsonPort() const { return apiJsonPort_; }
  // "http://127.0.0.1:<port>" followed by `path`: the model service.
  std::string url(const std::string& path = "") const;

  // The connections to the build's own api.json locations and default base
  // URL sent here, as CurlHttpClient takes them (CURLOPT_CONNECT_TO).
  std::vector<std::string> connectTo() const;

  // With documentsFromFiles: location `name` answers `status` with `body`
  // as it stands, `delaySeconds` after the request came, from the next
  // request on. A location never served answers 404 with no body.
  void serveDocument(const std::string& name, int status, const std::string& body, double delaySeconds = 0);
  // Every location back to 404.
  void clearDocuments();

  // Every request so far, in the order answered.
  std::vector<ServiceRequest> requests() const;
  // The requests of the model service's port, and of api.json's.
  std::vector<ServiceRequest> serviceRequests() const;
  std::vector<ServiceRequest> apiJsonRequests() const;
  // The requests whose path (without the query) is `path`, on either port.
  int count(std::string_view path) const;
  // Forgets the requests so far.
  void clearRequests();

 private:
  TempDir dir_;
  std::optional<ChildProcess> process_;
  int port_ = 0;
  int apiJsonPort_ = 0;
};

// The CURLOPT_CONNECT_TO entry that sends connections for the host and
// port of `url` (an http or https URL; its scheme's port when it names
// none) to 127.0.0.1:`port`.
std::string connectToEntry(std::string_view url, int port);

}  // namespace orvane::testing
