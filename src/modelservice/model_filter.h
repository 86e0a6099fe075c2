#pragma once

#include <string>
#include <vector>

namespace orvane {

// Drops the ids that cannot name a model, then those that name non-chat
// models (embedding, image, audio, video, reranking, moderation), and orders
// the rest: the known families first, in their order of preference, then
// everything else; each group ascending by the lower-cased id, ties in input
// order. An id cannot name a model when it is empty or shows nothing (only
// white space), or when it holds a character that would act on the terminal
// or the text around it where the agent prints it, or that takes no room:
// a control character (escape sequences, NUL, CR, LF), a line or paragraph
// separator, or a format character (Unicode category Cf: zero-width spaces
// and joiners, the soft hyphen, byte-order marks, directional marks, and
// the bidirectional embeddings, overrides and isolates), which can make one
// id look like another.
std::vector<std::string> filterAndSortModels(const std::vector<std::string>& ids);

}  // namespace orvane
