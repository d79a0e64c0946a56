#pragma once
// The two ways the application uses a language model: meeting notes and transcript translation,
// with their instruction and user texts.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

// "<meeting>" … "</meeting>": title, platform, date, organiser, attendees, who recorded, agenda.
std::string meetingHeader(const Meeting& meeting);
std::string notesInstructions(OutputLanguage language);
std::string notesUserText(const Meeting& meeting);
std::string translationInstructions(OutputLanguage language);

// Segments per translation request.
inline constexpr std::size_t translationBatchSize = 150;
// The indices 0..count-1 in consecutive batches of `size`.
std::vector<std::vector<std::size_t>> indexBatches(std::size_t count, std::size_t size = translationBatchSize);
// "<index>|<text>" lines of a batch, line feeds inside a text turned into spaces.
std::string translationUserText(const std::vector<TranscriptSegment>& segments, const std::vector<std::size_t>& batch);
// Reads "<index>|<translation>" lines of an answer into `result`; lines that do not fit the
// protocol or name an index outside the batch are skipped.
void applyTranslationAnswer(std::string_view answer, const std::vector<std::size_t>& batch,
                            std::vector<std::string>& result);

// The notes in Markdown, from the current provider.
std::string writeMeetingNotes(const Meeting& meeting, OutputLanguage language, std::stop_token stop = {});
// One text per segment, in order; a segment the model leaves out keeps its own text. `progress`
// gets the fraction of batches done after each batch.
std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>& segments, OutputLanguage language,
                                             const std::function<void(double)>& progress,
                                             std::stop_token stop = {});

}  // namespace ostrel
