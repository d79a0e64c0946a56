// ARPA files come from outside: loading must survive any bytes, and scoring any loaded model.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Vocalith/recognition/ctc/ARPALanguageModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/arpa-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        // write may take fewer bytes than asked for, so the loop goes on from `done`.
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    try {
        const auto model = vocalith::ARPALanguageModel::load(path);
        // Scoring a word after itself takes the bigram if there is one and the back-off path if
        // not.
        for (const auto& [word, entry] : model.unigrams) (void)model.score(word, word);
        for (const auto& [prev, words] : model.bigrams)
            for (const auto& [word, entry] : words) (void)model.score(word, prev);
    } catch (const std::exception&) {
    }
    // Reached after a caught exception too, so repeated runs do not fill /tmp.
    unlink(path);
    return 0;
}
