/*
 * Measures captions against the space their controls leave for them and searches the installed
 * faces for a font in which all of them fit. CaptionOf reads text, flags and room from a control
 * once. FitCaptions then tests candidate fonts on those records alone, so they must be taken anew
 * after a control's text, size or style changes. The chosen font is only returned; applying it is
 * up to the caller.
 */
#include "app/CaptionFont.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace quorvale {
namespace {

// Faces that stand in for the designed one, closest first: those with its
// proportions, then narrow ones, then the common wider ones.
const char* const kSansFaces[] = {
    "Segoe UI",
    "Liberation Sans",
    "Arimo",
    "Arial",
    "Helvetica",
    "Nimbus Sans",
    "Nimbus Sans L",
    "FreeSans",
    "DejaVu Sans Condensed",
    "Liberation Sans Narrow",
    "Noto Sans",
    "Open Sans",
    "Cantarell",
    "Ubuntu",
    "DejaVu Sans",
};

constexpr int kDesignedPixels = 12;
constexpr int kLeastFacePixels = 10;  // a face is shrunk this far before the next is tried
constexpr int kLeastPixels = 6;

// The style works out the room from an option filled by hand: initFrom copies only general widget
// state, and default or flat features can change the frame a style reserves.
QSize ButtonRoom(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
    }
    return button.style()->subElementRect(contents, &option, &button).size();
}

bool AllFit(const QList<Caption>& captions, const QFont& font) {
    for (const Caption& caption : captions)
        if (!CaptionFits(caption, font)) return false;
    return true;
}

// Replaces the whole family list, so no other family named in the request takes part in the trial.
QFont Sized(const QFont& base, const QString& family, int pixels) {
    QFont font = base;
    font.setFamilies({family});
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

Caption CaptionOf(const QWidget& control) {
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return {button->text(), Qt::TextShowMnemonic, ButtonRoom(*button, QStyle::SE_PushButtonContents)};
    if (const auto* box = qobject_cast<const QCheckBox*>(&control))
        return {box->text(), Qt::TextShowMnemonic, ButtonRoom(*box, QStyle::SE_CheckBoxContents)};
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // The window's labels are centred, so no indent applies.
        const int margin = label->margin();
        // Flags of 0 make an ampersand count as a drawn character. A contents rectangle of 100 x
        // 20 with margin 2 leaves 96 x 16.
        return {label->text(), 0, label->contentsRect().adjusted(margin, margin, -margin, -margin).size()};
    }
    return {};
}

bool CaptionFits(const Caption& caption, const QFont& font) {
    if (caption.Text.isEmpty()) return true;
    const QSize text = QFontMetrics(font).size(caption.TextFlags | Qt::TextSingleLine, caption.Text);
    return text.width() <= caption.Room.width() && text.height() <= caption.Room.height();
}

QFont FitCaptions(const QFont& requested, const QList<Caption>& captions) {
    if (AllFit(captions, requested)) return requested;

    QStringList faces;
    for (const char* face : kSansFaces)
        if (QFontDatabase::hasFamily(QLatin1String(face))) faces << QLatin1String(face);
    // The face the request is drawn in is always there to shrink.
    const QString drawn = QFontInfo(requested).family();
    // A drawn face outside the list goes last; one already in it keeps its place.
    if (!faces.contains(drawn)) faces << drawn;

    // Face outranks size here: an earlier face at 10 pixels wins over a later one at 12.
    for (const QString& face : faces)
        for (int pixels = kDesignedPixels; pixels >= kLeastFacePixels; --pixels)
            if (const QFont font = Sized(requested, face, pixels); AllFit(captions, font)) return font;
    // Now size outranks face: every face is tried at 9 pixels before any at 8.
    for (int pixels = kLeastFacePixels - 1; pixels >= kLeastPixels; --pixels)
        for (const QString& face : faces)
            if (const QFont font = Sized(requested, face, pixels); AllFit(captions, font)) return font;
    // Some caption is too large even at 6 pixels, so the request comes back unfitted.
    return requested;
}

}  // namespace quorvale
