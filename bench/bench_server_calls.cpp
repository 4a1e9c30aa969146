// One server call on loopback HTTPS (a thumbnail GET and a face-event-sized
// POST): the kiosk's request layer, which keeps its easy handles (TLS sessions
// resumed, live connections kept for GETs) and reads the trusted authorities
// once, next to the reference in the same run: a fresh curl handle per call
// that reads the system bundle and the extra authorities for each handshake.
// The server counts the requests it actually received.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/api/http_client.h"
#include "temp_dir.h"
#include "testing/https_server.h"
#include "testing/test_pki.h"

namespace {

using kestro::test::HttpsServer;
using kestro::test::Reply;

struct Server {
    Server() : pki(kestro::test::make_test_pki(dir.str())), server(pki) {
        server.set_handler([](const kestro::test::RecordedRequest&) {
            return Reply::json(200, R"({"statusDescription": "", "statusCode": "SUCCESS"})");
        });
    }
    kestro::test::TempDir dir;
    kestro::test::Pki pki;
    HttpsServer server;
};

Server& server() {
    static Server s;
    return s;
}

const std::string& post_body() {
    // About the size of a face event from a 1280x720 capture.
    static const std::string body(400 * 1024, 'A');
    return body;
}

CURLcode add_extra_authorities(CURL*, void* ssl_ctx, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// What every call cost before: a new handle, the bundles read at each handshake.
bool reference_call(const std::string& url, const std::string& ca_file, bool post) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_CTX_FUNCTION, add_extra_authorities);
    curl_easy_setopt(h.get(), CURLOPT_SSL_CTX_DATA, &ca_file);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, discard);
    if (post) {
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(post_body().size()));
        curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, post_body().c_str());
    }
    return curl_easy_perform(h.get()) == CURLE_OK;
}

bool kiosk_call(const std::string& url, const std::string& ca_file, bool post) {
    kestro::http::Request request;
    request.url = url;
    request.options.extra_ca_file = ca_file;
    if (post) {
        request.method = "POST";
        request.body = post_body();
    }
    return kestro::http::perform(request).status == 200;
}

template <bool (*Call)(const std::string&, const std::string&, bool)>
void BM_ServerCall(benchmark::State& state) {
    auto& s = server();
    const bool post = state.range(0) != 0;
    const std::string url = s.server.url() + (post ? "/api/device/v5/registerevent" : "/thumb");
    s.server.clear_requests();
    std::size_t failed = 0;
    for ([[maybe_unused]] auto _ : state) {
        if (!Call(url, s.pki.ca_file, post))
            ++failed;
    }
    state.counters["received"] = static_cast<double>(s.server.requests().size());
    state.counters["failed"] = static_cast<double>(failed);
    state.SetLabel(post ? "POST 400 KiB" : "GET");
}

void BM_Reference_FreshHandle(benchmark::State& state) {
    BM_ServerCall<reference_call>(state);
}
void BM_Kiosk_RequestLayer(benchmark::State& state) {
    BM_ServerCall<kiosk_call>(state);
}
BENCHMARK(BM_Reference_FreshHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Kiosk_RequestLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    kestro::http::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
