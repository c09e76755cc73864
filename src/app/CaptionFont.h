#pragma once
// The font the window's captions are drawn in.
//
// The window asks for "Segoe UI" at 12 pixels, the face its control widths
// were made for. Where the system draws that request in a wider face
// (Liberation Sans is a little wider, DejaVu Sans much wider), captions would
// be cut off at both ends. Then the window takes the first installed face of
// a list of sans-serif faces, at the largest size from 12 down to 10 pixels
// at which every caption fits its control; where no face fits at 10 pixels,
// the largest size below at which any of them fits. Nothing is logged: the
// log's lines are the commands'.

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>

class QWidget;

namespace quorvale {

// A control's caption as it is drawn (a button's "&&" is one "&") and the
// room the control leaves for it.
struct Caption {
    QString Text;
    int TextFlags = 0;  // Qt::TextShowMnemonic for buttons and check boxes
    QSize Room;
};

// Push buttons, check boxes and labels have a caption; other controls none
// (an empty text).
Caption CaptionOf(const QWidget& control);

// Whether `caption` drawn in `font` fits its room, in width and height.
bool CaptionFits(const Caption& caption, const QFont& font);

// `requested` when every caption fits in it, otherwise the fallback described
// above (with `requested`'s other attributes).
QFont FitCaptions(const QFont& requested, const QList<Caption>& captions);

}  // namespace quorvale
