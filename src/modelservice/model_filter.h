#pragma once

#include <string>
#include <vector>

namespace orvane {

// Drops the ids that cannot name a model, then those that name non-chat
// models (embedding, image, audio, video, reranking, moderation), and orders
// the rest: the known families first, in their order of preference, then
// everything else; each group ascending by the lower-cased id, ties in input
// order. An id cannot name a model when it is empty or shows nothing (only
// white space and format characters), or when it holds a character that
// would act on the terminal or the text around it where the agent prints
// it: a control character (escape sequences, NUL, CR, LF), a line or
// paragraph separator, or a bidirectional embedding, override or isolate
// (U+202A-U+202E, U+2066-U+2069), which can make one id look like another.
std::vector<std::string> filterAndSortModels(const std::vector<std::string>& ids);

}  // namespace orvane
