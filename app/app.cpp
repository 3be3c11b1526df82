#include "app/app.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "host/audio/audio_output.h"
#include "host/input/host_keyboard.h"
#include "host/input/input_devices.h"
#include "host/input/joystick_subsystem.h"
#include "host/video/presenter.h"
#include "session/session.h"

App::App() : session(std::make_unique<Session>(*this)) {}

// The session goes first: its unload still reaches the presenter, the sound output and the
// joysticks.
App::~App() { session.reset(); }

bool App::Create(const RunOptions& options) {
    headless = options.headless;
    session->ReadSettings();
    window = std::make_unique<MainWindow>(this);
    BuildMainMenu(window.get(), this);
    if (!headless) window->show();
    window->ResizeOuter(512, 496);
    SetMenuMarks();
    return session->Start(options);
}

void App::PumpWhileWaiting() {
    deferCommands = true;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    deferCommands = false;
    session->ConsumePrivateMessages();
}

bool App::Throttled() const { return session->AudioPaced(); }

bool App::KeepWaiting() const { return session->AudioPaced() && !session->quitRequested && session->running; }

bool App::ProcessEvents(bool wait) {
    RunDeferredCommands();
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                         : QEventLoop::AllEvents);
    return true;
}

void App::RunDeferredCommands() {
    while (!deferredCommands.empty()) {
        const int id = deferredCommands.front();
        deferredCommands.pop_front();
        MenuCommand(id);
    }
}

void App::SetTitle(const char* title) {
    if (window) window->setWindowTitle(title);
}

void App::ShowWarning(const char* text) {
    if (window && !headless) QMessageBox::warning(window.get(), "Warning", text);
}

void App::ResizeScreen(int width, int height) {
    if (!window) return;
    window->ResizeClient(width, height);
    window->raise();
}

bool App::OpenVideo(int width, int height) {
    presenter = std::make_unique<Presenter>();
    return presenter->CreateDevice(width, height, this, false);
}

void App::CloseVideo() {
    presenter.reset();
    if (window) window->View()->Clear();
}

void App::DrawFrame(FrameTexture* texture) {
    if (presenter) presenter->DrawTexture(texture, false, true);
}

void App::DrawText(const char* text, int x, int y) {
    if (presenter) presenter->DrawText(text, x, y);
}

void App::EndFrame() {
    if (presenter) presenter->EndFrame();
}

void App::SwitchScreen(bool fullscreen, int width, int height) {
    if (!window || !presenter) return;
    if (fullscreen) {
        window->menuBar()->hide();
        if (!headless) window->showFullScreen();
    } else {
        window->menuBar()->show();
        ClearMenuChecks(window.get());  // a fresh menu carries no check marks
        if (!headless) window->showNormal();
        window->ResizeClient(width, height);
    }
    presenter->RecreateDevice(width, height, this, fullscreen);
}

bool App::OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) {
    audio = std::make_unique<AudioOutput>();
    return audio->OpenStreams(this, bufferFrames, sampleRate, framesPerSecond);
}

void App::CloseAudio() { audio.reset(); }

int32_t App::CreateSoundStream(int stream, int pan) { return audio ? audio->CreateStream(stream, pan) : 0; }

void App::ReleaseSoundStream(int stream) {
    if (audio) audio->ReleaseStream(stream);
}

void App::WriteSoundStream(int stream, const void* samples, int32_t bytes) {
    if (audio) audio->WriteStream(stream, samples, bytes);
}

void App::SetVolume(int percent) {
    if (audio) audio->SetVolume(percent);
}

bool App::OpenInput(InputState& state) {
    joysticks = std::make_unique<JoystickSubsystem>(state);
    return true;
}

void App::CloseInput(InputState&) { joysticks.reset(); }

// Joysticks plugged in or pulled out are taken up or dropped before the poll, each with a
// message naming it.
void App::PollInput(InputState& state) {
    if (joysticks)
        for (const std::string& line : joysticks->Update()) session->ShowMessage(line.c_str(), 120);
    ::PollInput(&state);
}

void App::KeyEvent(uint8_t key, bool pressed) { HostKeyEventDik(key, pressed); }
