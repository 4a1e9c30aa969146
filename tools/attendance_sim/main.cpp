// A stand-in for the attendance server on this machine: HTTPS on 127.0.0.1
// with its own CA, and a UDP discovery responder on loopback. It answers the
// registration, token, heartbeat, face-event, thumbnail and unregister calls
// as the server does, checks what the server checks, and keeps a log of every
// request for tests (GET /_sim/requests).
//
//   attendance-sim [--dir DIR] [--port 9999] [--discovery-port 35892]
//                  [--token 12345678] [--setting KEY=VALUE]... [--assign user|group|none]
//                  [--keep-tokens] [--hostile]
//   attendance-sim --tarpit [--port 9999]
//
// With --tarpit it only accepts TCP on the port and never answers: a server
// whose TLS handshake stalls (see tarpit.h). With --hostile every text it
// sends is a trap, its thumbnails are picture bombs and its settings number
// tens of thousands (see hostile.h): a compromised server.
// A restart forgets the access tokens it issued, as a server with an
// in-memory token store does, unless --keep-tokens keeps them in DIR.
// Every face event it records is a line of DIR/events.jsonl.
//
// Control (not logged): GET /_sim/requests, GET /_sim/events, POST /_sim/clear,
// POST /_sim/settings {"KEY": "VALUE"|null...}, POST /_sim/block {"blocked": bool},
// POST /_sim/mode {"mode": "normal"|"slow"|"refuse"|"drop", "delay_ms": N},
// POST /_sim/verdicts ["CHECKIN:alice", "NO_MATCH_FOUND", "FAILED_TO_EXTRACT:BAD_LIGHTING"...],
// POST /_sim/forget-tokens (revokes every issued token),
// POST /_sim/fault {"path": "/api/device/v5/registerevent" | "*", "action": A, "count": N,
//                   "status": S, "hold_ms": M}, A one of: "refuse" (answer status S),
//   "hold" (answer after M ms), "drop" (close the connection unanswered, nothing done),
//   "lose" (do it, then close the connection unanswered), "exit" (do it, answer, then the
//   simulator exits with status 3: the server went away).

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "testing/https_server.h"
#include "testing/test_pki.h"
#include "tools/attendance_sim/arguments.h"
#include "tools/attendance_sim/discovery_responder.h"
#include "tools/attendance_sim/simulator.h"
#include "tools/attendance_sim/tarpit.h"

using kestro::test::HttpsServer;
using kestro::test::RecordedRequest;

int main(int argc, char** argv) {
    const auto args = sim::parse_arguments(argc, argv);
    if (!args)
        return 2;
    std::atomic<bool> stopping = false;
    signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (args->tarpit) {
        return sim::run_tarpit(args->port,
                               [&] {
                                   const timespec none{};
                                   return sigtimedwait(&signals, nullptr, &none) > 0;
                               })
                   ? 0
                   : 1;
    }
    std::filesystem::create_directories(args->dir);
    // Kept in the folder, so a kiosk that trusts the CA keeps trusting it.
    kestro::test::Pki pki{args->dir + "/ca.pem", args->dir + "/server.pem",
                          args->dir + "/server.key"};
    if (!std::filesystem::exists(pki.ca_file) || !std::filesystem::exists(pki.key_file)) {
        pki = kestro::test::make_test_pki(args->dir, "Kestro Attend Simulator CA",
                                          {"127.0.0.1", "localhost"});
    }
    sim::Simulator simulator(
        args->token, args->settings, args->assign,
        {.devices = args->dir + "/devices.json",
         .tokens = args->keep_tokens ? args->dir + "/tokens.json" : std::string(),
         .events = args->dir + "/events.jsonl"});
    if (args->hostile)
        simulator.make_hostile();
    if (!args->keep_tokens)
        std::filesystem::remove(args->dir + "/tokens.json");
    std::unique_ptr<HttpsServer> listening;
    try {
        listening = std::make_unique<HttpsServer>(pki, static_cast<std::uint16_t>(args->port));
    } catch (const std::exception& e) {
        std::cerr << "attendance-sim: " << e.what() << " (is another simulator running?)"
                  << std::endl;
        return 1;
    }
    HttpsServer& server = *listening;
    server.set_handler([&](const RecordedRequest& r) { return simulator.handle(r); });
    std::thread discovery(sim::discovery_responder, args->discovery_port, args->port,
                          std::cref(stopping));

    std::cout << "Attendance simulator on https://localhost:" << args->port << "/" << std::endl;
    std::cout << "CA certificate: " << pki.ca_file << std::endl;
    std::cout << "Discovery on 127.0.0.1:" << args->discovery_port << std::endl;
    std::cout << "Registration token: " << args->token << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    stopping = true;
    server.stop();
    discovery.join();
    return 0;
}
