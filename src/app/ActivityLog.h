#pragma once
// Memo1, the activity log: an editable, word-wrapping text box without scroll
// bars. Its text is a sequence of logical lines, each appended line followed by
// a line break; the box shows the newest lines.

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace quorvale {

class ActivityLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // Adds `line` as a new logical line, followed by a line break.
    void AppendLine(const QString& line);
    void ClearLog() { clear(); }

    // The text with CR LF line breaks, exactly as it stands.
    QString Text() const;
    // The logical lines; text typed after the last line break is a line too.
    QStringList LogicalLines() const;
    // The lines as the box shows them: a logical line wider than the box is
    // broken where the box wraps it.
    QStringList DisplayLines() const;
};

}  // namespace quorvale
