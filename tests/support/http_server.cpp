#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace orvane::testing {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

bool sendAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

HttpAnswer redirectTo(std::string location, int status) {
  HttpAnswer a;
  a.status = status;
  a.headers.emplace_back("Location", std::move(location));
  return a;
}

int closedLoopbackPort() {
  HttpServer probe;
  int port = probe.port();
  probe.stop();
  return port;
}

HttpServer::HttpServer(std::string host, int port) : host_(std::move(host)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  fcntl(listenFd_, F_SETFD, FD_CLOEXEC);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("bad address " + host_);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on " + host_ + ":" + std::to_string(port));
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe(wakeFds_) != 0) throw std::runtime_error("pipe failed");
  fcntl(wakeFds_[0], F_SETFD, FD_CLOEXEC);
  fcntl(wakeFds_[1], F_SETFD, FD_CLOEXEC);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url(const std::string& path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + path;
}

void HttpServer::on(const std::string& path, std::vector<HttpAnswer> answers) {
  std::lock_guard lock(mu_);
  routes_[path] = Route{std::move(answers), 0, nullptr};
}

void HttpServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  routes_[path] = Route{{}, 0, std::move(handler)};
}

std::vector<HttpRequestSeen> HttpServer::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

int HttpServer::count(const std::string& path) const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const HttpRequestSeen& r) {
    return r.target.substr(0, r.target.find('?')) == path;
  }));
}

void HttpServer::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  (void)!::write(wakeFds_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  // No worker is added once the acceptor has ended.
  for (auto& w : workers_) w.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

bool HttpServer::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return !stopped_.wait_for(lock, d, [this] { return stopping_; });
}

void HttpServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Headers and body go out in separate writes; without this the body
    // waits for the client's delayed acknowledgement.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    openFds_.push_back(fd);
    int connection = ++connections_;
    workers_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

HttpAnswer HttpServer::answerFor(HttpRequestSeen& request) {
  Handler handler;
  HttpAnswer answer;
  {
    std::lock_guard lock(mu_);
    seen_.push_back(request);
    auto it = routes_.find(request.target.substr(0, request.target.find('?')));
    if (it == routes_.end()) {
      answer.status = 404;
      answer.body = "not found";
      return answer;
    }
    Route& route = it->second;
    if (route.handler) {
      handler = route.handler;
    } else if (route.answers.empty()) {
      answer.status = 404;
      return answer;
    } else {
      answer = route.answers[std::min(route.next, route.answers.size() - 1)];
      ++route.next;
      return answer;
    }
  }
  return handler(request);
}

void HttpServer::serve(int fd, int connection) {
  std::string buffer;
  bool open = true;
  while (open) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (!open) break;

    HttpRequestSeen request;
    request.at = std::chrono::steady_clock::now();
    request.connection = connection;
    std::string head = buffer.substr(0, end + 2);
    buffer.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.rfind(' ');
    request.method = requestLine.substr(0, sp1);
    request.target = sp1 == sp2 ? "" : requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t contentLength = 0;
    bool clientCloses = false;
    for (std::size_t pos = lineEnd + 2; pos < head.size();) {
      std::size_t next = head.find("\r\n", pos);
      std::string line = head.substr(pos, next - pos);
      pos = next + 2;
      std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = lower(line.substr(0, colon));
      std::string value = trim(line.substr(colon + 1));
      request.headers.emplace_back(name, value);
      if (name == "host") request.host = value;
      if (name == "authorization") request.authorization = value, request.hasAuthorization = true;
      if (name == "content-length") contentLength = std::stoul(value);
      if (name == "connection" && lower(value) == "close") clientCloses = true;
    }
    while (buffer.size() < contentLength) {
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    buffer.erase(0, std::min(contentLength, buffer.size()));

    HttpAnswer answer = answerFor(request);
    if (answer.delay.count() > 0 && !pause(answer.delay)) break;
    if (answer.drop) break;
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
    if (!answer.closeDelimited) {
      out += "Content-Length: " + std::to_string(answer.body.size() + answer.truncateBy) + "\r\n";
    }
    out += "Content-Type: application/json\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!sendAll(fd, out)) break;
    if (answer.bodyDelay.count() > 0 && !pause(answer.bodyDelay)) break;
    if (!sendAll(fd, answer.body)) break;
    if (answer.truncateBy > 0 || answer.closeDelimited || clientCloses) break;
  }
  std::lock_guard lock(mu_);
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  ::close(fd);
}

}  // namespace orvane::testing
