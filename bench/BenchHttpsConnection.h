#pragma once

// One kept-alive HTTPS connection of libcurl to an orvane-cloud in process, trusting its
// authority: what the server benchmarks send their requests through.

#include <curl/curl.h>

#include <string>
#include <vector>

namespace orv::bench {

class BenchHttpsConnection {
public:
    explicit BenchHttpsConnection(const std::string& caFile) : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
    }
    ~BenchHttpsConnection() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    BenchHttpsConnection(const BenchHttpsConnection&) = delete;
    BenchHttpsConnection& operator=(const BenchHttpsConnection&) = delete;

    void setHeaders(const std::vector<std::string>& headers) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
        for (const auto& header : headers) headers_ = curl_slist_append(headers_, header.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    }
    // Signs the next requests for "execute-api" with `accessKey:secret` (the caller passes the
    // session token as a header); an empty user stops signing.
    void signWith(const std::string& user) {
        user_ = user;
        curl_easy_setopt(curl_, CURLOPT_AWS_SIGV4, user_.empty() ? nullptr : "aws:amz:local-1:execute-api");
        curl_easy_setopt(curl_, CURLOPT_USERPWD, user_.empty() ? nullptr : user_.c_str());
    }
    CURL* handle() { return curl_; }
    // A POST of `body`, or a GET without one; answers the status (-1 when the transfer
    // failed), the body is in reply().
    long perform(const std::string& url, const std::string* body = nullptr) {
        reply_.clear();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (body != nullptr) {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        } else {
            // A body left from an earlier POST would be signed into the GET.
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, -1L);
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        }
        if (curl_easy_perform(curl_) != CURLE_OK) return -1;
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    const std::string& reply() const { return reply_; }

private:
    static size_t collect(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string user_;
    std::string reply_;
};

}  // namespace orv::bench
