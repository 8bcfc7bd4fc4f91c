#pragma once

#include <QString>

#include <optional>

namespace varnel {

class EditorModel;

// What the editor page's action bar says about the model: why the run can't start, the action
// button's title and where a run saves. Pure reads of the model; main thread.
namespace EditorPageRules {

// The first reason that holds, in order: no files, no ffmpeg, Join's file rules, Split without a
// point, Trim without a length, then the choices' own problem. None: the run can start.
std::optional<QString> disabledReason(const EditorModel& model, bool hasFFmpeg);
// What keeps a list of at least one file from being joined: fewer than two files, or audio
// and video mixed; nothing when it can be joined.
std::optional<QString> joinProblem(const QStringList& files);
QString actionTitle(const EditorModel& model);
QString saveRuleText(const EditorModel& model);

} // namespace EditorPageRules
} // namespace varnel
