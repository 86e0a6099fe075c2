#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::testing {

// One scripted answer of the test server.
struct HttpAnswer {
  int status = 200;
  std::string body;
  // Extra header lines, e.g. {"Location", "http://127.0.0.2:80/x"}.
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait before the status line is sent.
  std::chrono::milliseconds delay{0};
  // Wait after the headers, before the body.
  std::chrono::milliseconds bodyDelay{0};
  // Close the connection without any answer.
  bool drop = false;
  // Announce `truncateBy` bytes more than the body holds, send the body and
  // close the connection: the client sees the body cut short.
  std::size_t truncateBy = 0;
  // Announce no length: the body ends when the server closes the connection.
  bool closeDelimited = false;
};

// An answer with status `status`, redirecting to `location`.
HttpAnswer redirectTo(std::string location, int status = 302);

// A loopback port on which nothing listens (it was free a moment ago).
int closedLoopbackPort();

// One request as the server saw it.
struct HttpRequestSeen {
  std::string method;
  std::string target;  // path and query, as sent
  std::string host;    // the Host header
  std::string authorization;
  bool hasAuthorization = false;
  // Every header line, names lower-cased, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  int connection = 0;  // which connection (numbered from 1) carried it
  std::chrono::steady_clock::time_point at;
};

// A small HTTP/1.1 server on a loopback address, run by its own threads for
// the lifetime of the object. Answers are scripted per path; connections
// are kept alive. Bounded: every wait ends when the server stops.
class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequestSeen&)>;

  // Listens on `host` (any 127.x.y.z address) and `port` (0: a free one).
  // Throws when the address cannot be bound.
  explicit HttpServer(std::string host = "127.0.0.1", int port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  const std::string& host() const { return host_; }
  // "http://host:port" followed by `path`.
  std::string url(const std::string& path = "") const;

  // Answers for `path` (without the query), used in order; the last one is
  // repeated. A path without answers gets 404.
  void on(const std::string& path, std::vector<HttpAnswer> answers);
  void on(const std::string& path, HttpAnswer answer) { on(path, std::vector<HttpAnswer>{std::move(answer)}); }
  // Answers for `path` computed from each request.
  void on(const std::string& path, Handler handler);

  // Every request so far, in order of arrival.
  std::vector<HttpRequestSeen> requests() const;
  // The number of requests for `path` so far.
  int count(const std::string& path) const;

  // Stops listening and ends every connection; called by the destructor.
  void stop();

 private:
  struct Route {
    std::vector<HttpAnswer> answers;
    std::size_t next = 0;
    Handler handler;
  };

  void acceptLoop();
  void serve(int fd, int connection);
  HttpAnswer answerFor(HttpRequestSeen& request);
  // Sleeps for `d` unless the server stops first; false when it stopped.
  bool pause(std::chrono::milliseconds d);

  std::string host_;
  int port_ = 0;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};

  mutable std::mutex mu_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  std::vector<HttpRequestSeen> seen_;
  std::vector<int> openFds_;
  std::vector<std::thread> workers_;
  int connections_ = 0;
  std::thread acceptor_;
};

}  // namespace orvane::testing
