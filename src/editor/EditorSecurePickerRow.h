#pragma once

#include <QAbstractButton>

namespace varnel {

// One row of the secure picker: a tick box, the file's kind, its name and a detail line, the
// whole row one button that toggles the tick. Checked while picked. Main thread.
class EditorSecurePickerRow : public QAbstractButton {
public:
    static constexpr int kHeight = 44;

    EditorSecurePickerRow(const QString& path, const QString& detail, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QString& detail() const { return m_detail; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QString m_detail;
    bool m_isVideo;
};

} // namespace varnel
