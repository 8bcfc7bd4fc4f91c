#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace varnel {

class ConvertJobsCard;
class ConvertModel;
class LanguageChoiceSheet;

// The Convert workspace's page over the conversion queue. With an editor its whole content is
// the editor, which shows the queue's jobs and questions itself. Without one: the kit's empty
// state, the jobs card while any job is listed, and the language sheet whenever the queue holds
// a pending choice. Main thread.
class ConvertPage : public QWidget {
    Q_OBJECT
public:
    // Builds the editor over the queue (the editor lives on a floor this one can't name).
    using EditorBuilder = std::function<QWidget*(ConvertModel& convert)>;

    explicit ConvertPage(ConvertModel& convert, QWidget* parent = nullptr);
    ConvertPage(ConvertModel& convert, const EditorBuilder& editor, QWidget* parent = nullptr);

    // The editor, when the page was built with one.
    QWidget* editor() const { return m_editor; }
    // Without an editor only.
    ConvertJobsCard* jobsCard() const { return m_jobs; }
    // The sheet shown for the pending choice, if any.
    LanguageChoiceSheet* languageSheet() const;

private:
    void followPendingChoice();

    ConvertModel& m_convert;
    QWidget* m_editor = nullptr;
    ConvertJobsCard* m_jobs = nullptr;
    QPointer<LanguageChoiceSheet> m_sheet;
};

} // namespace varnel
