#include "app/ActivityLog.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace quorvale {

ActivityLog::ActivityLog(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);  // the log may grow by a line per frame
}

void ActivityLog::AppendLine(const QString& line) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Typed text after the last break stays a line of its own.
    if (!document()->isEmpty() && !cursor.atBlockStart()) cursor.insertBlock();
    cursor.insertText(line);
    cursor.insertBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString ActivityLog::Text() const {
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QStringList ActivityLog::LogicalLines() const {
    QStringList lines = toPlainText().split(QLatin1Char('\n'));
    // The empty block after the last line break is where the caret waits, not a line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

QStringList ActivityLog::DisplayLines() const {
    // Lay each block out at the box's text width, as the box itself wraps it;
    // this also works while the box has never been shown.
    const qreal margin = document()->documentMargin();
    const int frame = frameWidth();
    const qreal textWidth = qMax<qreal>(1.0, width() - 2 * frame - 2 * margin);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(wordWrapMode());

    QStringList lines;
    const QTextBlock last = document()->lastBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (block == last && text.isEmpty()) break;  // caret line after the last break
        if (text.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(text, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(textWidth);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

}  // namespace quorvale
