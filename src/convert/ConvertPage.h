#pragma once

#include <QPointer>
#include <QWidget>

namespace varnel {

class ConvertJobsCard;
class ConvertModel;
class LanguageChoiceSheet;

// The Convert workspace's page over the conversion queue: the editor's place (the kit's empty
// state until the editor is part of the build), the jobs card while any job is listed, and the
// language sheet whenever the queue holds a pending choice. Main thread.
class ConvertPage : public QWidget {
    Q_OBJECT
public:
    explicit ConvertPage(ConvertModel& convert, QWidget* parent = nullptr);

    ConvertJobsCard* jobsCard() const { return m_jobs; }
    // The sheet shown for the pending choice, if any.
    LanguageChoiceSheet* languageSheet() const;

private:
    void followPendingChoice();

    ConvertModel& m_convert;
    ConvertJobsCard* m_jobs;
    QPointer<LanguageChoiceSheet> m_sheet;
};

} // namespace varnel
