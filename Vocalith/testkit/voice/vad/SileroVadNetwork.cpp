/*
 * Obtains the real detector network by running a shell script, and runs its ONNX file under Node
 * to get reference probabilities and states. Data crosses to the Node script as raw float files in
 * a scratch folder, named on the command line, and comes back as one output file per recording
 * plus a timing line on its output. A failed process, a file of the wrong length or a window count
 * that differs ends in an exception, so a returned reference has passed these checks.
 */
#include "Vocalith/testkit/voice/vad/SileroVadNetwork.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

std::pair<int, std::string> SileroVadNetwork::runMaker(const fs::path& cache) {
    // Test mains point HOME at a private folder; npm needs the user's own settings.
    const auto script = testsupport::sourcePath("Vocalith/voice/vad/tools/silero-vad-model");
    // HOME is changed through `env` for the child alone; the test process keeps its own.
    // OSTREL_USER_HOME must be a string literal, since it is joined to the text before it at
    // compile time.
    const auto made = testsupport::runProcess({"env", "HOME=" OSTREL_USER_HOME, "bash", script.string(), cache.string()});
    return {made.exitCode, made.output};
}

SileroVadNetwork SileroVadNetwork::make() {
    const auto [code, output] = runMaker(OSTREL_MODEL_CACHE);
    if (code != 0)
        throw std::runtime_error("The Silero VAD network could not be made in " OSTREL_MODEL_CACHE
                                 " (Vocalith/voice/vad/tools/silero-vad-model exited with " +
                                 std::to_string(code) + "):\n" + output);
    SileroVadNetwork network{testsupport::lastOutputLine(output)};
    // An exit code of 0 is not taken as proof: the converted model and the original file must both
    // exist before the object is handed out.
    if (!fs::exists(network.modelFolder() / "model.pt") || !fs::exists(network.onnxFile()))
        throw std::runtime_error("The Silero VAD network is incomplete in " + network.folder().string() + ":\n" + output);
    return network;
}

void SileroVadNetwork::installModel(const fs::path& base) const {
    const auto target = base / "Models" / "silero-vad" / modelFolder().filename();
    // fs::copy creates the target folder itself but not its parents.
    fs::create_directories(target.parent_path());
    // Overwriting lets a second install into the same base succeed.
    fs::copy(modelFolder(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

SileroVadNetwork::Reference SileroVadNetwork::runReference(std::span<const float> samples,
                                                           const fs::path& scratch, int threads) const {
    const std::span<const float> recordings[] = {samples};
    // The result holds one reference per recording, so front() exists even when `samples` is
    // empty.
    return std::move(runReferences(recordings, scratch, threads).front());
}

std::vector<SileroVadNetwork::Reference> SileroVadNetwork::runReferences(
    std::span<const std::span<const float>> recordings, const fs::path& scratch, int threads) const {
    const auto script = testsupport::sourcePath("Vocalith/voice/vad/tools/ort_reference.mjs");
    std::vector<std::string> command = {"node", script.string(), (folder_ / "onnxruntime").string(),
                                        onnxFile().string(), std::to_string(threads)};
    std::vector<fs::path> outs;
    for (std::size_t r = 0; r < recordings.size(); ++r) {
        const auto samples = recordings[r];
        // A partial window is refused and not padded: 1000 samples throw, 1024 make two windows.
        // An empty recording passes with zero windows.
        if (samples.size() % windowLength != 0)
            throw std::invalid_argument("the reference runs whole windows of 512 samples");
        // File names depend on the index alone, so calls that run at the same time need scratch
        // folders of their own. The folder must already exist.
        const auto in = scratch / ("reference-in-" + std::to_string(r) + ".f32");
        outs.push_back(scratch / ("reference-out-" + std::to_string(r) + ".f32"));
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size_bytes()));
        if (!f) throw std::runtime_error("cannot write " + in.string());
        command.push_back(in.string());
        command.push_back(outs.back().string());
    }
    // The input streams were closed at the end of their loop turns, so the files are complete when
    // the script starts.
    const auto ran = testsupport::runProcess(command);
    if (ran.exitCode != 0) throw std::runtime_error("ONNX Runtime failed:\n" + ran.output);

    // The script's lines end with one "seconds <s> windows <n>" per recording, in order.
    std::vector<std::string> said;
    std::istringstream lines(ran.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("seconds ", 0) == 0) said.push_back(line);
    if (said.size() < recordings.size()) throw std::runtime_error("ONNX Runtime's script said: " + ran.output);
    // Keeps the last lines, one per recording, so that an earlier line that happens to start with
    // "seconds " cannot shift the pairing.
    said.erase(said.begin(), said.end() - static_cast<std::ptrdiff_t>(recordings.size()));

    std::vector<Reference> references(recordings.size());
    // A row is 257 floats: the probability, 128 hidden values and 128 cell values.
    const std::size_t row = 1 + 2 * stateLength;
    for (std::size_t r = 0; r < recordings.size(); ++r) {
        const std::size_t windows = recordings[r].size() / windowLength;
        std::vector<float> values(windows * row);
        std::ifstream f(outs[r], std::ios::binary);
        f.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
        // A short file fails the read and a long one leaves a byte to peek at. Two windows need
        // exactly 2 * 257 * 4 = 2056 bytes.
        if (!f || f.peek() != std::char_traits<char>::eof())
            throw std::runtime_error("ONNX Runtime's output has the wrong length: " + outs[r].string());

        auto& reference = references[r];
        reference.probabilities.resize(windows);
        reference.states.resize(windows);
        for (std::size_t w = 0; w < windows; ++w) {
            reference.probabilities[w] = values[w * row];
            std::memcpy(reference.states[w].data(), &values[w * row + 1], 2 * stateLength * sizeof(float));
        }
        std::istringstream words(said[r]);
        std::string word, windowsWord;
        std::size_t count = 0;
        words >> word >> reference.seconds >> windowsWord >> count;
        // A line that cannot be parsed leaves the count at 0, which is caught here for a recording
        // that has windows.
        if (count != windows) throw std::runtime_error("ONNX Runtime's script said: " + ran.output);
    }
    return references;
}

}  // namespace vocalith::testkit
