// The HTTPS client of the sign-in exchanges, over libcurl's multi interface so that the two
// deadlines (the reply's head, then its body) are kept to the millisecond rather than to the
// coarse rhythm of libcurl's progress callbacks.
#include "shared_signin/server.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>
#include <pelun/platform.h>

namespace pelun::signin {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail_hard(const char* what) {
    std::fprintf(stderr, "[pelun-signin] http client: %s\n", what);
    std::abort();
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fail_hard("libcurl did not start");
    });
}

// A header value must not carry control characters: a line feed would end the header and let
// the rest pass as headers of its own.
bool is_header_value(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

// What the callbacks learn while one request runs.
struct Transfer {
    CURL* easy = nullptr;
    HttpClient::Body body_mode = HttpClient::Body::read;
    bool head_done = false;
    bool cut_after_head = false;
    long status = 0;
    Clock::time_point head_at;
    std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    // Only the blank line that ends the final head counts; trailers after a chunked body end
    // with one too.
    if (transfer.head_done || (line != "\r\n" && line != "\n")) return length;

    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;  // an interim 1xx head; the real one follows
    transfer.head_done = true;
    transfer.head_at = Clock::now();
    transfer.status = status;
    // A body that nobody reads is not waited for: stop right after the head.
    if (transfer.body_mode == HttpClient::Body::skip || status < 200 || status > 299) {
        transfer.cut_after_head = true;
        return 0;
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.body.append(data, size * count);
    return size * count;
}

struct HeaderList {
    curl_slist* list = nullptr;
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) fail_hard("out of memory");
        list = grown;
    }
    ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

struct HttpClient::Impl {
    std::string origin;
    std::string user_agent;
    Limits limits;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;

    ~Impl() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
};

HttpClient::HttpClient(std::string origin, std::string user_agent, Limits limits)
    : impl_(std::make_unique<Impl>()) {
    init_curl_once();
    impl_->origin = std::move(origin);
    impl_->user_agent = std::move(user_agent);
    impl_->limits = limits;
    impl_->easy = curl_easy_init();
    impl_->multi = curl_multi_init();
    if (impl_->easy == nullptr || impl_->multi == nullptr) fail_hard("out of memory");
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const std::string& HttpClient::origin() const { return impl_->origin; }
const HttpClient::Limits& HttpClient::limits() const { return impl_->limits; }

std::expected<HttpReply, std::string> HttpClient::post_json(std::string_view path,
                                                            std::string_view json,
                                                            std::optional<std::string_view> bearer,
                                                            Body body) {
    if (bearer && !is_header_value(*bearer))
        return std::unexpected(std::string("the access token is not a valid header value"));

    CURL* easy = impl_->easy;
    curl_easy_reset(easy);
    HeaderList headers;
    headers.add("Content-Type: application/json");
    headers.add("Expect:");  // no 100-continue round trip
    if (bearer) headers.add("Authorization: Bearer " + std::string(*bearer));

    Transfer transfer;
    transfer.easy = easy;
    transfer.body_mode = body;
    const std::string url = impl_->origin + std::string(path);
    const Limits& limits = impl_->limits;

    // QUICK_EXIT: when a time-out ends the request during the name lookup, libcurl would
    // otherwise wait for its resolver thread, so a name server that never answers would stretch
    // the connect limit to the resolver's own time-outs (10 s and more). With it, that thread is
    // left to finish on its own.
    bool options_set =
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_USERAGENT, impl_->user_agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits.connect.count())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(json.size())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, json.data()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!options_set) return std::unexpected(std::string("the request could not be built"));

    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK)
        return std::unexpected(std::string("the request could not be started"));

    const auto start = Clock::now();
    const auto head_deadline = start + limits.head;
    CURLcode result = CURLE_OK;
    bool done = false;
    bool head_late = false;
    bool body_late = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(impl_->multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;

        const auto now = Clock::now();
        const auto deadline = transfer.head_done ? transfer.head_at + limits.body : head_deadline;
        if (now >= deadline) {
            (transfer.head_done ? body_late : head_late) = true;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const int wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000));
        if (curl_multi_poll(impl_->multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(impl_->multi, easy);

    if (!transfer.head_done) {
        if (head_late) return std::unexpected(std::string("no reply head in time"));
        return std::unexpected(std::string("no reply: ") + curl_easy_strerror(result));
    }
    HttpReply reply;
    reply.status = transfer.status;
    reply.body_read = done && result == CURLE_OK && !transfer.cut_after_head && !body_late;
    if (reply.body_read) reply.body = std::move(transfer.body);
    return reply;
}

HttpClient signin_http_client() { return signin_http_client_for(platform::kServerOrigin); }

HttpClient signin_http_client_for(std::string origin) {
    return HttpClient(std::move(origin), kSigninUserAgent, kSigninLimits);
}

}  // namespace pelun::signin
