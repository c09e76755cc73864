// Handlers of the SER preview conversion.
#include "app/SERFirstFramePlayer.h"

namespace quorvale {

void TSERFirstFramePlayer::StartProcessing() {}
void TSERFirstFramePlayer::StopProcessing() {}
void TSERFirstFramePlayer::ProcessSERFiles(const QString&) {}
void TSERFirstFramePlayer::LoadSERFirstFrame(const QString&, TBitmap32&) {}
void TSERFirstFramePlayer::ApplyImageProcessing(TBitmap32&) {}
void TSERFirstFramePlayer::SaveBitmapAsJPG(const TBitmap32&, const QString&) {}

}  // namespace quorvale
