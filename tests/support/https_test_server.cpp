/*
 * Builds a small certificate chain with openssl, starts the Python server on it and talks to that
 * server through files in one temporary folder. The constructor works in strict order: keys and
 * certificates, the served folder and the log, the process, then a wait for the port file. After
 * that SetFile changes what is served, and the request getters read the log afresh on each call.
 */
#include "tests/support/https_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/command_line.h"
#include "platform/process/spawn.h"

namespace rlx_test {
namespace {

// Replaces the program name by its full path before spawning. A program that is not found, does
// not start or exits with anything but 0 is a non-fatal test failure, so the caller must check the
// result and stop by itself.
bool Run(const std::vector<std::string>& args) {
  std::vector<std::string> command = args;
  command[0] = platform::FindProgram(args[0]).string();
  int exit_code = -1;
  if (command[0].empty() || platform::SpawnAndWait(command, &exit_code) != platform::kSuccess ||
      exit_code != 0) {
    ADD_FAILURE() << "cannot run " << args[0];
    return false;
  }
  return true;
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
  // The server is on this machine: a proxy of the environment must not
  // carry the tests' requests elsewhere.
  setenv("no_proxy", "localhost,127.0.0.1", 1);
  const std::string dir = dir_.path().string();
  // TLS clients match the host against subjectAltName rather than the common name. The signing
  // step reads it from this file.
  std::ofstream(dir + "/server.ext") << "subjectAltName=DNS:localhost\n";
  // With -nodes the private keys are written unencrypted, so neither openssl nor the server asks
  // for a passphrase.
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  std::vector<std::string> ca = {"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=rlx test authority",
                                 "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"};
  ca.insert(ca.end(), ec_key.begin(), ec_key.end());
  std::vector<std::string> request = {"openssl", "req", "-subj", "/CN=localhost", "-keyout",
                                      dir + "/server.key", "-out", dir + "/server.csr"};
  request.insert(request.end(), ec_key.begin(), ec_key.end());
  const std::vector<std::string> sign = {"openssl", "x509", "-req", "-days", "2", "-in", dir + "/server.csr",
                                         "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key", "-CAcreateserial",
                                         "-extfile", dir + "/server.ext", "-out", dir + "/server.pem"};
  // Signing reads the authority's files and the server's request, so it must come last. The first
  // failure stops the chain and leaves port_ at 0.
  if (!Run(ca) || !Run(request) || !Run(sign)) return;

  std::filesystem::create_directories(dir_.path() / "root");
  std::ofstream(dir + "/requests.log").flush();
  const std::vector<std::string> server = {
      platform::FindProgram("python3").string(), RLX_HTTPS_TEST_SERVER_SCRIPT, "--cert", dir + "/server.pem",
      "--key", dir + "/server.key", "--root", dir + "/root", "--port-file", dir + "/port",
      "--log", dir + "/requests.log"};
  if (platform::Spawn(server, {}, &pid_) != platform::kSuccess) {
    ADD_FAILURE() << "cannot start the test server";
    return;
  }
  // The server writes its port once it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(dir_.path() / "port") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int port = 0;
  // A missing or empty file leaves port at 0, which the next check reports.
  std::ifstream(dir_.path() / "port") >> port;
  if (port <= 0) ADD_FAILURE() << "the test server did not start";
  port_ = static_cast<std::uint16_t>(port);
}

HttpsTestServer::~HttpsTestServer() {
  // The test for 0 matters: kill with pid 0 would signal the test's whole process group.
  if (pid_ != 0) kill(static_cast<pid_t>(pid_), SIGTERM);
}

std::string HttpsTestServer::base_url() const { return "https://localhost:" + std::to_string(port_); }

// The mode travels in a side file: "update/news.txt" gets "update/news.txt.mode". An empty mode
// removes it, so a file that was served as "404" becomes plain again.
void HttpsTestServer::SetFile(const std::string& path, const std::string& bytes, const std::string& mode) {
  const std::filesystem::path file = dir_.path() / "root" / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  std::filesystem::path mode_file = file;
  mode_file += ".mode";
  if (mode.empty())
    std::filesystem::remove(mode_file);
  else
    std::ofstream(mode_file) << mode;
}

// Each log line is a path, a tab and the User-Agent. In a line without a tab, substr takes the
// whole line as the path and the agent is empty.
std::vector<std::pair<std::string, std::string>> HttpsTestServer::Requests() const {
  std::vector<std::pair<std::string, std::string>> requests;
  std::ifstream log(dir_.path() / "requests.log");
  std::string line;
  while (std::getline(log, line)) {
    const std::size_t tab = line.find('\t');
    requests.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
  }
  return requests;
}

std::vector<std::string> HttpsTestServer::RequestPaths() const {
  std::vector<std::string> paths;
  for (const auto& request : Requests()) paths.push_back(request.first);
  return paths;
}

std::vector<std::string> HttpsTestServer::UserAgents() const {
  std::vector<std::string> agents;
  for (const auto& request : Requests()) agents.push_back(request.second);
  return agents;
}

std::uint16_t ClosedLoopbackPort() {
  // A port the kernel just handed out and that nobody listens on once the
  // socket is closed.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port in the zeroed address is 0, which asks the kernel to choose a free one; getsockname
  // then tells which.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace rlx_test
