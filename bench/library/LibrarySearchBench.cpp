// Search per keystroke over 1,000 meetings, each with a one-hour transcript (about 9,000 words in
// 600 lines), against `grep -i -l` over one file per meeting holding the same searched texts: like
// the search, grep stops reading a meeting at its first hit. Every keystroke's search runs afresh,
// as the list does when it is drawn. One line in fifty carries non-ASCII letters (names with
// accents, "ß"), so the folding path runs too.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/library/LibrarySearch.h"

// Builds made-up meetings in memory, writes the same titles, attendees and transcript lines to one
// text file each, and times both searchers on them. For each prefix of a typed text, main runs the
// in-process filter and then spawns grep, adding both times up per text and overall. The files
// must be complete before the first grep, and the folder that holds them and grep's listing is
// removed at the end. The ratios are printed beside their goal but do not change the exit status.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* words[] = {"the", "we", "budget", "roadmap", "release", "customer", "team", "next", "week", "plan",
                       "should", "review", "design", "launch", "metrics", "hiring", "support", "agree", "numbers",
                       "quarter", "deadline", "feedback", "product", "meeting", "follow", "up", "on", "and", "to",
                       "is", "it", "that", "for", "with", "about", "sales", "pipeline", "engineering", "beta"};
const char* accented[] = {"José", "Zoë", "Łukasz", "Ærøskøbing", "straße", "Jūratė", "Åsa"};

// The seed is fixed and the generator's sequence is set by the C++ standard, so runs search the
// same meetings and their figures can be compared. Taking remainders keeps this true across
// libraries, which the standard distributions would not.
std::vector<ostrel::Meeting> makeMeetings(std::size_t count) {
    std::mt19937 random(42);
    std::vector<ostrel::Meeting> meetings(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& m = meetings[i];
        m.title = "Weekly sync " + std::to_string(i);
        m.attendees = {ostrel::Attendee{"Ana Silva", "ana@example.org"}, ostrel::Attendee{std::nullopt, "bo@example.org"}};
        for (int line = 0; line < 600; ++line) {
            ostrel::TranscriptSegment s;
            // 10 to 20 words a line, 15 on average; times 600 lines that gives the 9,000 words of
            // a transcript.
            int n = 10 + static_cast<int>(random() % 11);
            for (int w = 0; w < n; ++w) {
                if (w) s.text += ' ';
                s.text += words[random() % std::size(words)];
            }
            if (line % 50 == 0) s.text += std::string(" ") + accented[random() % std::size(accented)];
            m.transcript.push_back(std::move(s));
        }
    }
    return meetings;
}

// The time of grep -i -l over the meetings' files, and how many it listed.
double grepSeconds(const std::string& needle, const std::vector<std::string>& files, const std::string& listing,
                   std::size_t* listed) {
    auto start = Clock::now();
    pid_t pid;
    // -F takes the needle as plain text rather than a pattern, and -- keeps one that starts with a
    // dash from being read as an option. The array borrows the strings' own buffers, so needle and
    // files must stay unchanged until grep has been spawned.
    std::vector<const char*> argv = {"grep", "-i", "-l", "-F", "--", needle.c_str()};
    for (const auto& f : files) argv.push_back(f.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects standard output in the child alone; the bench's own output is untouched. O_TRUNC
    // empties the listing of the previous keystroke, so the lines counted below belong to this
    // needle.
    posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // The clock stops once grep has exited, so starting the process counts as part of its time,
    // while reading the listing back does not.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(listing);
    std::string line;
    *listed = 0;
    while (std::getline(in, line)) ++*listed;
    return seconds;
}

}  // namespace

int main() {
    auto meetings = makeMeetings(1000);
    const auto folder = std::filesystem::temp_directory_path() / ("library-search-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string listing = (folder / "listed").string();
    std::vector<std::string> files;
    std::size_t bytes = 0;
    for (const auto& m : meetings) {
        // files.size() is read before the new name is added, so the numbers start at 0 and match
        // the meeting's index.
        files.push_back((folder / ("meeting-" + std::to_string(files.size()) + ".txt")).string());
        std::ofstream out(files.back());
        out << m.title << '\n';
        // The first attendee gives "Ana Silva"; the second has no name, so the e-mail address is
        // written in its place.
        for (const auto& a : m.attendees) out << (a.name ? *a.name : a.email ? *a.email : "Unknown") << '\n';
        for (const auto& s : m.transcript) out << s.text << '\n';
        // The position after the last write is this file's size. The stream closes at the end of
        // each pass, which flushes the text before any grep reads it.
        bytes += static_cast<std::size_t>(out.tellp());
    }
    std::printf("1000 meetings, %.1f MB of searched text\n", bytes / 1e6);
    (void)ostrel::filteredMeetings(meetings, "warm up");

    struct Typing {
        const char* label;
        std::string text;
    };
    // "Budget" is one of 39 words drawn 9,000 times, so a meeting holds it about 230 times and
    // grep can stop early. "Quarterly forecast" matches up to "Quarter", a word in the list; from
    // "Quarterl" on nothing matches and grep has to read every file to its end.
    const Typing typings[] = {
        {"typing a word found in every meeting", "Budget"},
        {"typing a name found in a few", "ZOË"},
        {"typing a phrase found nowhere", "Quarterly forecast"},
    };
    double oursTotal = 0, grepTotal = 0;
    for (const auto& t : typings) {
        double ours = 0, theirs = 0;
        std::size_t shown = 0, listed = 0;
        // One search per keystroke: every prefix of the text, each computed afresh.
        for (std::size_t n = 1; n <= t.text.size(); ++n) {
            std::string prefix = t.text.substr(0, n);
            // Skips a prefix that would cut a UTF-8 character in half, which no keystroke
            // produces. "ZOË" is four bytes, the last one a continuation byte (10xxxxxx), so n = 3
            // is passed over and the searches are "Z", "ZO" and "ZOË".
            if (n < t.text.size() && (static_cast<unsigned char>(t.text[n]) & 0xC0) == 0x80) continue;
            auto start = Clock::now();
            shown = ostrel::filteredMeetings(meetings, prefix).size();
            ours += std::chrono::duration<double>(Clock::now() - start).count();
            theirs += grepSeconds(prefix, files, listing, &listed);
        }
        // The times are sums over the keystrokes of this text, while the two counts are those of
        // the last search, the full text.
        std::printf("%-40s ours %8.1f ms  grep -il %8.1f ms  ratio %.2f (goal <= 1.0)  (%zu meetings shown, grep %zu)\n",
                    t.label, ours * 1e3, theirs * 1e3, ours / theirs, shown, listed);
        oursTotal += ours;
        grepTotal += theirs;
    }
    // A ratio of summed times, not a mean of the three ratios, so the slower searches weigh more.
    std::printf("%-40s ours %8.1f ms  grep -il %8.1f ms  ratio %.2f (goal <= 1.0)\n", "all keystrokes", oursTotal * 1e3,
                grepTotal * 1e3, oursTotal / grepTotal);
    std::filesystem::remove_all(folder);
    return 0;
}
