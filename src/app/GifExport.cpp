// Handlers of the animated GIF export.
#include "app/SERFirstFramePlayer.h"

namespace quorvale {

void TSERFirstFramePlayer::BtnSaveClick() {}
void TSERFirstFramePlayer::SaveAsGIF(bool) {}
void TSERFirstFramePlayer::EditValReducGifChange() {}

}  // namespace quorvale
