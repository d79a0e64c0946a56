/*
 * Pins down the values and texts that callers of the download code can see, then the rules by
 * which RetryPolicy sorts errors. Two separate questions are asked of an error: isTransient judges
 * the outermost error alone, while isCancellation also walks down the chain of underlying errors.
 * Table-driven cases cover the error texts and the retry decisions, and the last test checks that
 * a retry hint gives back the error it wraps with its concrete type. No network is used.
 */
#include <gtest/gtest.h>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/download/DownloadError.h"
#include "Vocalith/download/RetryPolicy.h"
#include "platform/http/UrlError.h"

using namespace vocalith;
using platform::http::UrlError;
using platform::http::UrlErrorCode;

TEST(DownloadConfig, DefaultHoldsTheFourValues) {
    const auto& d = DownloadConfig::defaultConfig();
    EXPECT_EQ(d.timeout, 1800.0);
    // 1048576 bytes is 1024 * 1024, and it is compared with the bytes received within one
    // stallWindow.
    EXPECT_EQ(d.minStallBytes, 1048576);
    EXPECT_EQ(d.stallWindow, 120.0);
    EXPECT_EQ(d.maxConcurrentFiles, 4);
    DownloadConfig custom{10.0, 5, 2.5, 1};
    EXPECT_EQ(custom.stallWindow, 2.5);
    // The inner parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, but not at those inside parentheses.
    EXPECT_EQ((DownloadProgress{0.5, DownloadPhase::downloading(1, 3)}).phase.totalFiles, 3);
}

TEST(DownloadError, EveryCaseDescribesItselfWordForWord) {
    // Some rows hold edge cases. A window of 2.9 prints as 2s, so the fraction is cut off and not
    // rounded. An empty list of missing models leaves the text ending in a colon and a space, and
    // two names are joined by a comma and a space.
    struct Case {
        DownloadError error;
        const char* text;
    } cases[] = {
        {DownloadError::rateLimited(429, "Rate limited while downloading a.bin (HTTP 429)"),
         "Hugging Face rate limit encountered: Rate limited while downloading a.bin (HTTP 429)"},
        {DownloadError::downloadFailed("a.bin", httpStatusError(404).share()),
         "Failed to download a.bin: The operation couldn\u2019t be completed. (HTTP error 404.)"},
        {DownloadError::downloadFailed("a.bin", UrlError(UrlErrorCode::timedOut).share()),
         "Failed to download a.bin: The request timed out."},
        {DownloadError::modelNotFound("m/x.bin"), "Model file not found: m/x.bin"},
        {DownloadError::htmlErrorResponse("sub", "<html>"),
         "HuggingFace returned HTML instead of JSON for sub (rate limit or server issue): <html>"},
        {DownloadError::invalidArtifact("a.bin", "empty file"),
         "Downloaded artifact for a.bin is invalid (empty file); refusing to cache it."},
        {DownloadError::stalled("a.bin", 120.0),
         "Download of a.bin stalled (no meaningful progress for 120s); cancelled for retry."},
        {DownloadError::stalled("a.bin", 2.9),
         "Download of a.bin stalled (no meaningful progress for 2s); cancelled for retry."},
        {DownloadError::networkDisabled("download(a.bin)"), "Vocalith offline mode: download(a.bin) blocked"},
        {DownloadError::modelMissing("Quenmar/r", {}), "Vocalith offline mode: required models missing for Quenmar/r: "},
        {DownloadError::modelMissing("Quenmar/r", {"A.mlmodelc", "B.mlmodelc"}),
         "Vocalith offline mode: required models missing for Quenmar/r: A.mlmodelc, B.mlmodelc"},
        {DownloadError::invalidResponse(), "Received an invalid response from Hugging Face."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // what() yields a C string, so the characters have to be compared, not the pointers. Both
        // accessors must give the same text.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

namespace {

// An error of some other kind, with an underlying error in its platform form.
platform::Error wrapped(std::string domain, std::int64_t code, std::shared_ptr<const platform::Error> under = nullptr) {
    return platform::Error(std::move(domain), code, "wrapped", std::move(under));
}

}  // namespace

TEST(RetryPolicy, TransientFailuresAreTheListedUrlCodesAndDownloadCases) {
    // The raw numbers are cast to the enum, so a code is tested by its value even if it has no
    // named enumerator in use here.
    for (auto code : {-1001, -1003, -1004, -1005, -1006, -1008, -1009, -1200})
        EXPECT_TRUE(RetryPolicy::isTransient(UrlError(static_cast<UrlErrorCode>(code)))) << code;
    for (auto code : {-999, -1000, -1002, -1007, -1011, -1202, -1})
        EXPECT_FALSE(RetryPolicy::isTransient(UrlError(static_cast<UrlErrorCode>(code)))) << code;

    // Builds a downloadFailed error whose payload carries the given domain and code, the two
    // things that decide whether it may be retried.
    auto failed = [](std::string domain, int code) {
        return DownloadError::downloadFailed("a", wrapped(std::move(domain), code).share());
    };
    // For downloadFailed the domain must be exactly "HTTP", case included, and the code must lie
    // in 500 to 599: 499 and 600 fall just outside. The other cases are decided by their kind
    // alone, so stalled is transient whatever its window.
    struct Case {
        DownloadError error;
        bool transient;
    } cases[] = {
        {DownloadError::rateLimited(429, "m"), true},
        {DownloadError::stalled("a", 1), true},
        {DownloadError::invalidArtifact("a", "empty file"), true},
        {failed("HTTP", 500), true},
        {failed("HTTP", 599), true},
        {failed("HTTP", 499), false},
        {failed("HTTP", 404), false},
        {failed("HTTP", 600), false},
        {failed("http", 500), false},
        {DownloadError::modelNotFound("a"), false},
        {DownloadError::htmlErrorResponse("a", ""), false},
        {DownloadError::networkDisabled("x"), false},
        {DownloadError::modelMissing("r", {}), false},
        {DownloadError::invalidResponse(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RetryPolicy::isTransient(c.error), c.transient) << c.error.what();

    // Neither the hint nor a chain is looked into.
    EXPECT_FALSE(RetryPolicy::isTransient(RetryPolicy::RetryAfterHint(DownloadError::rateLimited(429, "m"), 5)));
    EXPECT_FALSE(RetryPolicy::isTransient(wrapped("Other", 1, UrlError(UrlErrorCode::timedOut).share())));
    // Exceptions from outside the platform's error family are accepted as input and count as
    // permanent.
    EXPECT_FALSE(RetryPolicy::isTransient(std::runtime_error("plain")));
}

TEST(RetryPolicy, CancellationIsFoundThroughTheUnderlyingChainOnly) {
    EXPECT_TRUE(RetryPolicy::isCancellation(platform::CancellationError()));
    EXPECT_TRUE(RetryPolicy::isCancellation(UrlError(UrlErrorCode::cancelled)));
    EXPECT_FALSE(RetryPolicy::isCancellation(UrlError(UrlErrorCode::timedOut)));
    // This pair of domain and code counts as a cancellation by itself, with no underlying error
    // beneath it.
    EXPECT_TRUE(RetryPolicy::isCancellation(wrapped("NSCocoaErrorDomain", 3072)));

    // The cancelled error sits below three others, A, B and C, so a check of only the first
    // underlying error would miss it.
    auto deep = wrapped("A", 1, wrapped("B", 2, wrapped("C", 3, UrlError(UrlErrorCode::cancelled).share()).share()).share());
    EXPECT_TRUE(RetryPolicy::isCancellation(deep));
    // A chain that ends without a cancellation gives false.
    EXPECT_FALSE(RetryPolicy::isCancellation(wrapped("A", 1, wrapped("B", 2).share())));

    // The package's own error does not expose its payload as an underlying error.
    auto failed = DownloadError::downloadFailed("a", UrlError(UrlErrorCode::cancelled).share());
    EXPECT_FALSE(RetryPolicy::isCancellation(failed));
    EXPECT_FALSE(RetryPolicy::isTransient(failed));

    // The exception_ptr form has to rethrow to see what it holds. An int is no std::exception, yet
    // it must give false and not escape.
    EXPECT_TRUE(RetryPolicy::isCancellation(std::make_exception_ptr(platform::CancellationError())));
    EXPECT_FALSE(RetryPolicy::isCancellation(std::make_exception_ptr(42)));
}

TEST(RetryPolicy, HintRethrowsItsUnderlyingErrorWithItsType) {
    RetryPolicy::RetryAfterHint hint(DownloadError::rateLimited(503, "busy"), 7.0);
    EXPECT_EQ(hint.retryAfter(), 7.0);
    EXPECT_EQ(hint.underlyingError()->domain(), DownloadError::domain);
    // The return in the handler is the only way to pass. If nothing is thrown, control reaches
    // FAIL, and an exception of another type leaves the test body, which gtest reports as a
    // failure.
    try {
        hint.rethrowUnderlying();
    } catch (const DownloadError& e) {
        EXPECT_EQ(e.errorCase(), DownloadError::Case::rateLimited);
        EXPECT_EQ(e.statusCode(), 503);
        return;
    }
    FAIL();
}
