/*
 * Obtains a voice activity network by running a shell script, and runs it under ONNX Runtime in
 * Node to get reference results. make() comes first: it takes the network's folder from the last
 * line the script prints, and the other methods work from that folder. Data passes to and from the
 * Node process as raw float files in a scratch folder. A process that fails becomes a
 * runtime_error carrying its output.
 */
#include "Vocalith/testkit/vad/SileroVadNetwork.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"

namespace fs = std::filesystem;

namespace vocalith::testkit {

namespace {

// Trailing newlines go first, or the last line would be empty: "a\nb\n" gives "b". Text without a
// newline is returned whole.
std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

// Returns the exit code instead of throwing, so the caller decides what a failure means.
std::pair<int, std::string> SileroVadNetwork::runMaker(const fs::path& cache) {
    // Test mains point HOME at a private folder; npm needs the user's own settings.
    const auto script = testsupport::sourcePath("Vocalith/vad/tools/silero-vad-model");
    // Going through env changes HOME for the child alone. The macro has to be a string literal, as
    // it is joined to "HOME=" at compile time.
    const auto made = testsupport::runProcess({"env", "HOME=" OSTREL_USER_HOME, "bash", script.string(), cache.string()});
    return {made.exitCode, made.output};
}

SileroVadNetwork SileroVadNetwork::make() {
    const auto [code, output] = runMaker(OSTREL_MODEL_CACHE);
    if (code != 0)
        throw std::runtime_error("The Silero VAD network could not be made in " OSTREL_MODEL_CACHE
                                 " (Vocalith/vad/tools/silero-vad-model exited with " +
                                 std::to_string(code) + "):\n" + output);
    SileroVadNetwork network{lastLine(output)};
    // An exit code of 0 is not enough: this also catches a last line that is not the folder, or a
    // folder lacking one of the two files.
    if (!fs::exists(network.modelFolder() / "model.pt") || !fs::exists(network.onnxFile()))
        throw std::runtime_error("The Silero VAD network is incomplete in " + network.folder().string() + ":\n" + output);
    return network;
}

// Keeps the model folder's own name under "Models/silero-vad". Installing again overwrites files
// of the same name and leaves others in place.
void SileroVadNetwork::installModel(const fs::path& base) const {
    const auto target = base / "Models" / "silero-vad" / modelFolder().filename();
    fs::create_directories(target.parent_path());
    fs::copy(modelFolder(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

SileroVadNetwork::Reference SileroVadNetwork::runReference(std::span<const float> samples,
                                                           const fs::path& scratch, int threads) const {
    if (samples.size() % windowLength != 0)
        throw std::invalid_argument("the reference runs whole windows of 512 samples");
    const auto in = scratch / "reference-in.f32";
    const auto out = scratch / "reference-out.f32";
    {
        // The inner block closes the stream, so all samples are in the file before the process
        // starts to read it.
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size_bytes()));
        if (!f) throw std::runtime_error("cannot write " + in.string());
    }
    const auto script = testsupport::sourcePath("Vocalith/vad/tools/ort_reference.mjs");
    const auto ran = testsupport::runProcess(
        {"node", script.string(), (folder_ / "onnxruntime").string(), onnxFile().string(), in.string(), out.string(),
         std::to_string(threads)});
    if (ran.exitCode != 0) throw std::runtime_error("ONNX Runtime failed:\n" + ran.output);

    const std::size_t windows = samples.size() / windowLength;
    // One row per window: the probability, then 2 x stateLength state values. Window w starts at w
    // x row.
    const std::size_t row = 1 + 2 * stateLength;
    std::vector<float> values(windows * row);
    std::ifstream f(out, std::ios::binary);
    f.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    // A short file makes the read fail, and a long one still has a byte to peek at, so only the
    // exact length passes.
    if (!f || f.peek() != std::char_traits<char>::eof())
        throw std::runtime_error("ONNX Runtime's output has the wrong length: " + out.string());

    Reference reference;
    reference.probabilities.resize(windows);
    reference.states.resize(windows);
    for (std::size_t w = 0; w < windows; ++w) {
        reference.probabilities[w] = values[w * row];
        std::memcpy(reference.states[w].data(), &values[w * row + 1], 2 * stateLength * sizeof(float));
    }
    // The script ends with a line such as "seconds 0.42"; anything it prints earlier is ignored
    // here.
    std::istringstream said(lastLine(ran.output));
    std::string word;
    said >> word >> reference.seconds;
    if (word != "seconds") throw std::runtime_error("ONNX Runtime's script said: " + ran.output);
    return reference;
}

}  // namespace vocalith::testkit
