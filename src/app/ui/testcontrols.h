#pragma once

#include <QString>
#include <qnamespace.h>

#include <memory>

namespace tavrel::foundation {
class QzModifierKeySource;
}

namespace tavrel::library::ui {
struct WindowServices;
}

namespace tavrel::app {
class ScriptingService;
}

namespace tavrel::app::ui {

// The controls the tests of the started program drive it with over D-Bus
// (typing into fields, pressing buttons and the screens' own controls,
// holding keys the offscreen screen has none of), and the services they swap
// where the program makes them: the save, print and folder panels answer
// with the files and folders the tests name, the list's questions come as
// message boxes the tests answer, the rates service trusts the tests'
// certificate. The only reader of the environment's TAVREL_TEST_ variables;
// made only when TAVREL_TEST_CONTROLS=1.
class TestControls
{
public:
    // Null unless the environment switches the controls on.
    static std::unique_ptr<TestControls> fromEnvironment();
    ~TestControls();

    // The certificate file the rates service trusts besides the desktop's;
    // empty for none.
    QString ratesCaFile() const { return m_ratesCa; }
    // The desktop's keys with those the tests hold.
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource>
    withHeldKeys(std::shared_ptr<const tavrel::foundation::QzModifierKeySource> desktop) const;
    // Swaps the panels the tests answer, and the list's questions.
    void swapWindowServices(tavrel::library::ui::WindowServices &services) const;
    // The D-Bus service's controls of the windows.
    void install(ScriptingService &service);

private:
    TestControls() = default;

    QString m_exportTo;
    QString m_printTo;
    QString m_sepaTo;
    QString m_observeFolder;
    QString m_ratesCa;
    // The keys the tests hold through their controls.
    std::shared_ptr<Qt::KeyboardModifiers> m_heldKeys = std::make_shared<Qt::KeyboardModifiers>();
};

} // namespace tavrel::app::ui
