// Handlers of the image sequence player.
#include "app/SERFirstFramePlayer.h"

namespace quorvale {

void TSERFirstFramePlayer::LoadImageGroups(const QString&, const QString&) {}
void TSERFirstFramePlayer::DisplayImage() {}
void TSERFirstFramePlayer::BtnPlayClick() {}
void TSERFirstFramePlayer::BtnPNGPlayClick() {}
void TSERFirstFramePlayer::BtnPauseClick() {}
void TSERFirstFramePlayer::BtnStopPlaybackClick() {}
void TSERFirstFramePlayer::BtnBackClick() {}
void TSERFirstFramePlayer::BtnForwardClick() {}
void TSERFirstFramePlayer::BtnBack10Click() {}
void TSERFirstFramePlayer::BtnForward10Click() {}
void TSERFirstFramePlayer::BtnConfirmNextGroupClick() {}
void TSERFirstFramePlayer::TimerPlaybackTimer() {}
void TSERFirstFramePlayer::EditDelayChange() {}
void TSERFirstFramePlayer::PlayFolder(const QString&, const QString&, const QString&, const QString&) {}

}  // namespace quorvale
