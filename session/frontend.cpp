#include "session/frontend.h"

#include "platform/clock.h"

void Frontend::SetTitle(const char*) {}
void Frontend::ShowWarning(const char*) {}
void Frontend::ResizeScreen(int, int) {}
void Frontend::ConsoleLine(const char*) {}
void Frontend::LoadBegins() {}
void Frontend::LoadEnds(bool) {}
bool Frontend::OpenVideo(int, int) { return true; }
void Frontend::CloseVideo() {}
void Frontend::DrawFrame(FrameTexture*) {}
bool Frontend::ReadsFrameSource() const { return false; }
void Frontend::DrawText(const char*, int, int) {}
void Frontend::EndFrame() {}
void Frontend::SwitchScreen(bool, int, int) {}
bool Frontend::OpenAudio(int, int, float) { return true; }
void Frontend::CloseAudio() {}
int32_t Frontend::CreateSoundStream(int, int) { return 0; }
void Frontend::ReleaseSoundStream(int) {}
void Frontend::WriteSoundStream(int, const void*, int32_t) {}
void Frontend::SetVolume(int) {}
void Frontend::DrawGameSpeed(double, double, int) {}
void Frontend::OwnSettingsChanged(const std::string&) {}
void Frontend::ToggleMenuBar() {}
void Frontend::OpenMenu() {}
void Frontend::SetAudioLatency(int) {}
bool Frontend::OpenInput(InputState&) { return true; }
void Frontend::CloseInput(InputState&) {}
void Frontend::PollInput(InputState&) {}
void Frontend::KeyEvent(uint8_t, bool) {}
bool Frontend::ProcessEvents(bool wait) { return !wait; }
void Frontend::LocalTime(std::tm& out) { ::LocalTime(out); }
void Frontend::MachineStopped(const char*) {}
bool Frontend::ShowsHeldPicture() const { return false; }
