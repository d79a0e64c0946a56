/*
 * Makes audio fixtures by running sox, ffmpeg and espeak-ng, and reads and writes WAV files
 * directly. The tool wrappers all go through run, which turns a non-zero exit code into an
 * exception carrying the tool's output, so a returned path means that the tools reported success.
 * The WAV reader gives float samples whichever of its two sample formats the file has, and the
 * writer builds mono files with a plain 44-byte header.
 */
#include "platform/testsupport/Media.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/testsupport/Process.h"

namespace testsupport {

namespace {

void run(std::vector<std::string> argv) {
    auto result = runProcess(argv);
    if (result.exitCode != 0)
        throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exitCode) + "): " + result.output);
}

}  // namespace

// Repeatable: sox seeds its dither from the clock otherwise, and a fixture would then be another
// file on every run.
void sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sox", "-R"};
    argv.insert(argv.end(), args.begin(), args.end());
    run(argv);
}

void ffmpeg(const std::vector<std::string>& args) {
    // Replaces an existing output without asking and never waits for the terminal. Only errors are
    // printed, which keeps the exception text in run short.
    std::vector<std::string> argv{"ffmpeg", "-y", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    run(argv);
}

std::filesystem::path makeSpeech(const std::filesystem::path& out, const std::string& text, int sampleRate,
                                 int channels) {
    // For hello.wav the intermediate file is hello.espeak.wav in the same folder. espeak-ng picks
    // its own sample rate, so sox has to convert the result to the requested rate and channels.
    auto raw = out.parent_path() / (out.stem().string() + ".espeak.wav");
    // The -- ends the options, so a text that begins with a dash is spoken and not parsed.
    run({"espeak-ng", "-w", raw.string(), "--", text});
    sox({raw.string(), "-b", "16", "-r", std::to_string(sampleRate), "-c", std::to_string(channels),
         out.string()});
    std::filesystem::remove(raw);
    return out;
}

std::filesystem::path makeTone(const std::filesystem::path& out, double frequency, double seconds, int sampleRate,
                               int channels, double amplitude) {
    // sox's synth reads a length of 0 as "without end" and writes until the disk is full.
    if (!(seconds > 0)) throw std::invalid_argument("makeTone: the length must be positive, not " + std::to_string(seconds));
    std::vector<std::string> args{"-n", "-b", "16", "-r", std::to_string(sampleRate), "-c", std::to_string(channels),
                                  out.string(), "synth", std::to_string(seconds)};
    // A frequency of 0 or less asks for silence: the same length and format, with the volume at 0.
    if (frequency > 0) {
        args.insert(args.end(), {"sine", std::to_string(frequency), "vol", std::to_string(amplitude)});
    } else {
        args.insert(args.end(), {"sine", "0", "vol", "0"});
    }
    sox(args);
    return out;
}

WavData readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        // Copied because a chunk may start at an address not aligned for the integer. The bytes
        // are taken in the machine's order, which must be little-endian like the file.
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error("not a WAV file: " + path.string());
    WavData wav;
    int format = 0, bits = 0;
    std::size_t pos = 12;
    // Walks the chunks, each an id of 4 bytes, a size of 4 and a body, and passes over unknown
    // ones. The fmt chunk has to come before data: otherwise format is still 0 and the data is
    // refused as unsupported.
    while (pos + 8 <= bytes.size()) {
        std::string id(bytes.data() + pos, 4);
        std::uint32_t size = u32(pos + 4);
        std::size_t body = pos + 8;
        if (id == "fmt ") {
            format = u16(body);
            if (format == 0xFFFE) format = u16(body + 24);  // extensible: the sub-format's tag
            wav.channels = u16(body + 2);
            wav.sampleRate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data") {
            // A header may announce more data than the file holds, as one written to a pipe can;
            // the size is then cut to the bytes present.
            std::size_t n = std::min<std::size_t>(size, bytes.size() - body);
            if (format == 1 && bits == 16) {
                // Scales to -1 up to just under 1: -32768 becomes -1.0 and 16384 becomes 0.5.
                // Channels stay interleaved, and an odd last byte is dropped.
                for (std::size_t i = 0; i + 1 < n; i += 2)
                    wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(u16(body + i))) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                wav.samples.resize(n / 4);
                std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 4);
            } else {
                throw std::runtime_error("unsupported WAV sample format in " + path.string());
            }
            return wav;
        }
        // Bodies are padded to an even length that the size leaves out: a body at 20 with size 5
        // puts the next chunk at 26.
        pos = body + size + (size & 1);
    }
    throw std::runtime_error("no data chunk in " + path.string());
}

void writeMonoWav(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t formatTag,
                  std::uint16_t bitsPerSample, std::string_view data) {
    std::string bytes = "RIFF";
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i));
    };
    const auto u16 = [&](std::uint16_t v) {
        bytes += char(v);
        bytes += char(v >> 8);
    };
    const std::uint16_t blockAlign = std::uint16_t(bitsPerSample / 8);
    // Counts everything after the first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36. With 8 bytes of data the field is 44 and the file 52 bytes long.
    u32(std::uint32_t(36 + data.size()));
    bytes += "WAVEfmt ";
    u32(16);
    u16(formatTag);
    u16(1);
    u32(sampleRate);
    // Bytes per second: with one channel a block is a single sample, so 48000 Hz at 32 bits gives
    // 48000 x 4 = 192000.
    u32(sampleRate * blockAlign);
    u16(blockAlign);
    u16(bitsPerSample);
    bytes += "data";
    u32(std::uint32_t(data.size()));
    bytes += data;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), std::streamsize(bytes.size()))) throw std::runtime_error("cannot write " + path.string());
}

void writeFloatWav(const std::filesystem::path& path, std::uint32_t sampleRate, const std::vector<float>& samples) {
    // Tag 3 with 32 bits is the float format that readWav copies without scaling, so samples come
    // back bit for bit.
    writeMonoWav(path, sampleRate, 3, 32,
                 std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
}

}  // namespace testsupport
