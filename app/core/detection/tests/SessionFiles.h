#pragma once
// Writes session files the way Chromium-family browsers do: "SNSS", a version, then commands of
// a 16-bit size, an id and a payload; navigation entries are pickles.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ostrel::testing {

class SessionFile {
public:
    explicit SessionFile(std::int32_t version = 1) : bytes_("SNSS") { raw(bytes_, version); }

    SessionFile& tabInWindow(std::int32_t window, std::int32_t tab, std::int32_t index) {
        command(0, ints(window, tab));
        command(2, ints(tab, index));
        return *this;
    }
    SessionFile& navigation(std::int32_t tab, std::int32_t index, std::string_view url, std::u16string_view title) {
        std::string body = ints(tab, index);
        raw(body, static_cast<std::int32_t>(url.size()));
        body.append(url);
        pad(body);
        raw(body, static_cast<std::int32_t>(title.size()));
        body.append(reinterpret_cast<const char*>(title.data()), title.size() * 2);
        pad(body);
        raw(body, std::int32_t(0));  // fields the reader does not need
        std::string pickle;
        raw(pickle, static_cast<std::uint32_t>(body.size()));
        command(6, pickle + body);
        return *this;
    }
    SessionFile& selected(std::int32_t tab, std::int32_t index) {
        command(7, ints(tab, index));
        return *this;
    }
    SessionFile& tabClosed(std::int32_t tab) {
        std::string payload = ints(tab, 0);
        raw(payload, std::int64_t(0));
        command(16, payload);
        return *this;
    }
    SessionFile& windowClosed(std::int32_t window) {
        std::string payload = ints(window, 0);
        raw(payload, std::int64_t(0));
        command(17, payload);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    template <class T>
    static void raw(std::string& out, T value) {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        out.append(b, sizeof(T));
    }
    static std::string ints(std::int32_t a, std::int32_t b) {
        std::string s;
        raw(s, a);
        raw(s, b);
        return s;
    }
    static void pad(std::string& s) {
        while (s.size() % 4) s += '\0';
    }
    void command(std::uint8_t id, const std::string& payload) {
        raw(bytes_, static_cast<std::uint16_t>(payload.size() + 1));
        bytes_ += static_cast<char>(id);
        bytes_ += payload;
    }
    std::string bytes_;
};

}  // namespace ostrel::testing
