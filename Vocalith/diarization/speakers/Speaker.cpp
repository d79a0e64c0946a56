#include "Vocalith/diarization/speakers/Speaker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/offline/OfflineReconstruction.h"
#include "Vocalith/diarization/speakers/EmbeddingMath.h"

namespace vocalith {

using platform::UUID;

SpeakerDate speakerDateNow() { return std::chrono::time_point_cast<SpeakerDate::duration>(std::chrono::system_clock::now()); }

RawEmbedding::RawEmbedding(UUID segmentId, const std::vector<float>& embedding, SpeakerDate timestamp)
    : segmentId(segmentId), embedding(l2Normalize(embedding)), timestamp(timestamp) {}

RawEmbedding RawEmbedding::restored(UUID segmentId, std::vector<float> embedding, SpeakerDate timestamp) {
    RawEmbedding e;
    e.segmentId = segmentId;
    e.embedding = std::move(embedding);
    e.timestamp = timestamp;
    return e;
}

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name, const std::vector<float>& embedding,
                 float duration, std::optional<SpeakerDate> createdAt, std::optional<SpeakerDate> updatedAt,
                 bool isPermanent)
    : currentEmbedding(l2Normalize(embedding)), duration(duration), isPermanent(isPermanent) {
    const SpeakerDate now = speakerDateNow();
    id_ = id ? std::move(*id) : UUID().uuidString();
    this->name = name ? std::move(*name) : id_;
    this->createdAt = createdAt.value_or(now);
    this->updatedAt = updatedAt.value_or(now);
}

void Speaker::addRawEmbedding(const RawEmbedding& entry) {
    const float energy = embedding_math::sumOfSquares(entry.embedding);
    if (!(energy > energyFloor)) return;  // a NaN sum is refused too
    if (rawEmbeddings.size() >= historyCapacity) rawEmbeddings.erase(rawEmbeddings.begin());
    rawEmbeddings.push_back(entry);
    recalculateMainEmbedding();
}

void Speaker::recalculateMainEmbedding() {
    if (rawEmbeddings.empty()) return;
    const std::size_t d = rawEmbeddings.front().embedding.size();
    if (d == 0) return;
    std::vector<float> sum(d, 0.0f);
    std::size_t k = 0;
    for (const auto& e : rawEmbeddings) {
        if (e.embedding.size() != d) continue;
        embedding_math::accumulate(sum, e.embedding);
        ++k;
    }
    for (float& v : sum) v /= static_cast<float>(k);
    currentEmbedding = l2Normalize(sum);
    updatedAt = speakerDateNow();
}

void Speaker::updateMainEmbedding(float seconds, const std::vector<float>& embedding, UUID segmentId, float alpha) {
    if (!(embedding_math::sumOfSquares(embedding) > energyFloor)) return;
    const auto unit = l2Normalize(embedding);
    addRawEmbedding(RawEmbedding(segmentId, unit, speakerDateNow()));
    if (currentEmbedding.size() == unit.size()) {
        std::vector<float> blend(unit.size());
        for (std::size_t i = 0; i < unit.size(); ++i) blend[i] = alpha * currentEmbedding[i] + (1 - alpha) * unit[i];
        currentEmbedding = l2Normalize(blend);
    }
    duration += seconds;
    updatedAt = speakerDateNow();
    updateCount += 1;
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const UUID& segmentId) {
    const auto it = std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                                 [&](const RawEmbedding& e) { return e.segmentId == segmentId; });
    if (it == rawEmbeddings.end()) return std::nullopt;
    RawEmbedding removed = *it;
    rawEmbeddings.erase(it);
    recalculateMainEmbedding();
    return removed;
}

void Speaker::mergeWith(const Speaker& other, const std::optional<std::string>& keepName) {
    std::vector<RawEmbedding> combined = rawEmbeddings;
    combined.insert(combined.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
    if (combined.size() > historyCapacity) {
        std::stable_sort(combined.begin(), combined.end(),
                         [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
        combined.erase(combined.begin() + historyCapacity, combined.end());
    }
    rawEmbeddings = std::move(combined);
    duration += other.duration;
    if (keepName) name = *keepName;
    recalculateMainEmbedding();
    updatedAt = speakerDateNow();
    updateCount += other.updateCount;
}

SendableSpeaker Speaker::toSendable() const { return SendableSpeaker(Speaker(*this)); }

std::optional<std::int64_t> parseSpeakerNumber(const std::string& id) {
    const char* p = id.data();
    const char* end = p + id.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return std::nullopt;
    // Magnitudes up to 2^63 so that the smallest value parses.
    std::uint64_t magnitude = 0;
    const auto [stop, ec] = std::from_chars(p, end, magnitude);
    if (ec != std::errc() || stop != end || *p == '+' || *p == '-') return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > max) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max + 1) return std::nullopt;
    return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

std::int64_t SendableSpeaker::integerId(const std::string& id) {
    if (const auto number = parseSpeakerNumber(id)) return *number;
    // 64-bit FNV-1a, kept to 63 bits: never negative, and the same in every run.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : id) {
        h ^= c;
        (void)__builtin_mul_overflow(h, 1099511628211ull, &h);  // wraps on purpose
    }
    return static_cast<std::int64_t>(h & 0x7FFFFFFFFFFFFFFFull);
}

SendableSpeaker::SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding,
                                 SpeakerDate createdAt, SpeakerDate updatedAt)
    : id(id),
      name(std::move(name)),
      duration(duration),
      mainEmbedding(std::move(mainEmbedding)),
      createdAt(createdAt),
      updatedAt(updatedAt) {}

SendableSpeaker::SendableSpeaker(const Speaker& s)
    : SendableSpeaker(integerId(s.id()), s.name, s.duration, s.currentEmbedding, s.createdAt, s.updatedAt) {}

std::string SendableSpeaker::label() const { return name.empty() ? "Speaker #" + std::to_string(id) : name; }

// ---- dates -------------------------------------------------------------------------------------

namespace {

// Years 0 to 9999 are what the text form can hold.
constexpr double kFirstSecond = -62167219200.0;  // 0000-01-01T00:00:00Z
constexpr double kLastSecond = 253402300800.0;   // 10000-01-01T00:00:00Z

// A fixed-width run of decimal digits at `at`.
bool number(const std::string& t, std::size_t at, std::size_t width, int& out) {
    if (at + width > t.size()) return false;
    const char* first = t.data() + at;
    for (std::size_t i = 0; i < width; ++i)
        if (first[i] < '0' || first[i] > '9') return false;
    return std::from_chars(first, first + width, out).ec == std::errc();
}

}  // namespace

std::string iso8601Text(SpeakerDate date) {
    const double seconds = date.time_since_epoch().count();
    if (!std::isfinite(seconds) || seconds < kFirstSecond || seconds >= kLastSecond)
        throw std::invalid_argument("A date outside the years 0 to 9999 has no ISO 8601 text");
    using namespace std::chrono;
    const sys_time<microseconds> t{microseconds(std::llround(seconds * 1e6))};
    const auto day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss time(t - day);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    const auto fraction = time.subseconds().count();
    std::string text = buffer;
    if (fraction != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(fraction));
        std::string f = buffer;
        while (f.back() == '0') f.pop_back();
        text += f;
    }
    return text + "Z";
}

std::optional<SpeakerDate> parseIso8601(const std::string& t) {
    using namespace std::chrono;
    int y, mo, d, hour, minute, second;
    if (t.size() < 19 || !number(t, 0, 4, y) || t[4] != '-' || !number(t, 5, 2, mo) || t[7] != '-' ||
        !number(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !number(t, 11, 2, hour) || t[13] != ':' ||
        !number(t, 14, 2, minute) || t[16] != ':' || !number(t, 17, 2, second))
        return std::nullopt;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < t.size() && t[at] == '.') {
        double scale = 0.1;
        const std::size_t first = ++at;
        for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, scale /= 10)
            if (at - first < 12) fraction += (t[at] - '0') * scale;
        if (at == first) return std::nullopt;
    }
    int offset = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int oh, om;
        if (!number(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !number(t, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offset = (t[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    const std::int64_t dayNumber = sys_days(ymd).time_since_epoch().count();
    const double seconds = static_cast<double>(dayNumber * 86400 + hour * 3600 + minute * 60 + second - offset) + fraction;
    return SpeakerDate(SpeakerDate::duration(seconds));
}

// ---- JSON --------------------------------------------------------------------------------------

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

[[noreturn]] void wrongKind(const json& value, const std::string& key, const char* expected) {
    throw json::type_error::create(302, "\"" + key + "\" must be " + expected + ", not " + value.type_name(), &value);
}

const json& field(const json& object, const std::string& key) {
    if (!object.is_object()) wrongKind(object, key, "inside an object");
    return object.at(key);  // out_of_range when missing
}

std::string textField(const json& object, const std::string& key) {
    const json& v = field(object, key);
    if (!v.is_string()) wrongKind(v, key, "a string");
    return v.get<std::string>();
}

float floatOf(const json& v, const std::string& key) {
    if (!v.is_number()) wrongKind(v, key, "a number");
    const double d = v.get<double>();
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw json::out_of_range::create(406, "\"" + key + "\" holds a value beyond the float range", &v);
    return static_cast<float>(d);
}

std::vector<float> floatsField(const json& object, const std::string& key) {
    const json& v = field(object, key);
    if (!v.is_array()) wrongKind(v, key, "an array of numbers");
    std::vector<float> out;
    out.reserve(v.size());
    for (const json& item : v) out.push_back(floatOf(item, key));
    return out;
}

SpeakerDate dateField(const json& object, const std::string& key, SpeakerDateEncoding dates) {
    const json& v = field(object, key);
    if (dates == SpeakerDateEncoding::secondsSince1970) {
        if (!v.is_number()) wrongKind(v, key, "a number of seconds");
        return SpeakerDate(SpeakerDate::duration(v.get<double>()));
    }
    if (!v.is_string()) wrongKind(v, key, "an ISO 8601 date");
    const auto date = parseIso8601(v.get<std::string>());
    if (!date) throw json::other_error::create(501, "\"" + key + "\" is not an ISO 8601 date", &v);
    return *date;
}

// A float written with its own shortest digits, so that 0.1f is written as 0.1 and reads back exactly.
double shortest(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument("A speaker record with a non-finite number cannot be written");
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    double out = value;
    std::from_chars(buf, end, out);
    return out;
}

ojson numbers(const std::vector<float>& values) {
    ojson array = ojson::array();
    for (float v : values) array.push_back(shortest(v));
    return array;
}

ojson dateJson(SpeakerDate date, SpeakerDateEncoding dates) {
    if (dates == SpeakerDateEncoding::iso8601) return iso8601Text(date);
    const double s = date.time_since_epoch().count();
    if (!std::isfinite(s)) throw std::invalid_argument("A speaker record with a non-finite date cannot be written");
    return s;
}

}  // namespace

nlohmann::ordered_json toJson(const RawEmbedding& e, SpeakerDateEncoding dates) {
    ojson j;
    j["segmentId"] = e.segmentId.uuidString();
    j["embedding"] = numbers(e.embedding);
    j["timestamp"] = dateJson(e.timestamp, dates);
    return j;
}

nlohmann::ordered_json toJson(const Speaker& s, SpeakerDateEncoding dates) {
    ojson j;
    j["id"] = s.id();
    j["name"] = s.name;
    j["currentEmbedding"] = numbers(s.currentEmbedding);
    j["duration"] = shortest(s.duration);
    j["createdAt"] = dateJson(s.createdAt, dates);
    j["updatedAt"] = dateJson(s.updatedAt, dates);
    j["updateCount"] = s.updateCount;
    ojson history = ojson::array();
    for (const auto& e : s.rawEmbeddings) history.push_back(toJson(e, dates));
    j["rawEmbeddings"] = std::move(history);
    j["isPermanent"] = s.isPermanent;
    return j;
}

RawEmbedding rawEmbeddingFromJson(const nlohmann::json& j, SpeakerDateEncoding dates) {
    const std::string text = textField(j, "segmentId");
    const auto id = UUID::fromString(text);
    if (!id) throw json::other_error::create(501, "\"segmentId\" is not a UUID", &field(j, "segmentId"));
    auto embedding = floatsField(j, "embedding");
    return RawEmbedding::restored(*id, std::move(embedding), dateField(j, "timestamp", dates));
}

Speaker speakerFromJson(const nlohmann::json& j, SpeakerDateEncoding dates) {
    std::string id = textField(j, "id");
    std::string name = textField(j, "name");
    auto embedding = floatsField(j, "currentEmbedding");
    const float duration = floatOf(field(j, "duration"), "duration");
    const SpeakerDate createdAt = dateField(j, "createdAt", dates);
    const SpeakerDate updatedAt = dateField(j, "updatedAt", dates);
    const json& count = field(j, "updateCount");
    if (!count.is_number_integer()) wrongKind(count, "updateCount", "an integer");
    if (count.is_number_unsigned() && count.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw json::out_of_range::create(406, "\"updateCount\" is out of the integer range", &count);
    const json& history = field(j, "rawEmbeddings");
    if (!history.is_array()) wrongKind(history, "rawEmbeddings", "an array of objects");
    std::vector<RawEmbedding> raw;
    raw.reserve(history.size());
    for (const json& e : history) raw.push_back(rawEmbeddingFromJson(e, dates));
    const json& permanent = field(j, "isPermanent");
    if (!permanent.is_boolean()) wrongKind(permanent, "isPermanent", "a boolean");

    Speaker s(std::move(id), std::move(name), {}, duration, createdAt, updatedAt, permanent.get<bool>());
    s.currentEmbedding = std::move(embedding);  // as stored: no renormalisation
    s.updateCount = count.get<std::int64_t>();
    s.rawEmbeddings = std::move(raw);
    return s;
}

}  // namespace vocalith
