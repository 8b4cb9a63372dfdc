#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "uikit/kitenvironment.h"

namespace tavrel::uikit {

// Two values are the same object when they hold the same record identity
// (different in-memory copies of one record included), or are identical or
// equal otherwise; two nulls are the same.
bool qzIsSameObject(const QVariant &a, const QVariant &b);

// The base of the screens: binds a screen to the open library and to a
// represented object whose changes the screen observes. Logs under the class
// name, a full stop and a process-wide number.
class QzViewControllerBase : public QWidget, public LibraryAware
{
    Q_OBJECT

public:
    explicit QzViewControllerBase(QWidget *parent = nullptr);
    // The services' open library answers when the screen has no other.
    explicit QzViewControllerBase(const KitServices &services, QWidget *parent = nullptr);
    ~QzViewControllerBase() override;

    // Own library, else the reference controller's, else the open one.
    QObject *library() const override;
    void setLibrary(QObject *library) { m_library = library; }
    void setReferenceController(LibraryAware *reference, QObject *lifetime);
    LibraryAware *referenceController() const;

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object);

    // Names the instance once (called by the creator after setting the library).
    void didFinishInit();

    // C++ runs no overrides while an object is destroyed, so the hooks that
    // balance a screen run here: on deleteLater (the way screens are ended)
    // or when a host calls it before deleting the screen directly.
    virtual void prepareForDestruction();
    // The runtime class name, a full stop and the instance's number.
    QString logName() const;

protected:
    virtual void addRepresentedObjectObservers() {}
    virtual void removeRepresentedObjectObservers() {}
    bool event(QEvent *event) override;
    void rename();

private:
    QPointer<QObject> m_library;
    LibraryAware *m_reference = nullptr;
    QPointer<QObject> m_referenceLifetime;
    std::function<QObject *()> m_openLibrary;
    QVariant m_representedObject;
    qsizetype m_number = -1;
    bool m_didFinishInit = false;
};

// Adds balanced visibility hooks: setupViewController once before the first
// appearance, setupViewVisible after every appearance, cleanupViewVisible
// before each disappearance that follows one, and at destruction once per
// appearance not yet balanced.
class QzViewController : public QzViewControllerBase
{
    Q_OBJECT

public:
    explicit QzViewController(QWidget *parent = nullptr);
    explicit QzViewController(const KitServices &services, QWidget *parent = nullptr);
    ~QzViewController() override;

    int outstandingSetups() const { return m_countViewSetup; }

    // The platform's appearance callbacks; show and hide events call them,
    // hosts that move screens in and out may call them as well.
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void prepareForDestruction() override;

protected:
    virtual void setupViewController() {}
    virtual void setupViewVisible() {}
    virtual void cleanupViewVisible() {}
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qsizetype m_countViewSetup = 0;
    bool m_didFinishSetup = false;
    bool m_inDestructor = false;
};

// The older base of screens made for one library, which cannot be replaced
// after creation.
class KVViewController : public QWidget, public LibraryAware
{
    Q_OBJECT

public:
    explicit KVViewController(QObject *library = nullptr, QWidget *parent = nullptr);
    // The services find the library's settings records.
    KVViewController(QObject *library, const KitServices &services, QWidget *parent = nullptr);
    QObject *library() const override;
    void setLibrary(QObject *library);
    void setReferenceController(LibraryAware *reference, QObject *lifetime);
    // The library's per-device and shared settings records.
    QObject *local() const;
    QObject *shared() const;

private:
    QPointer<QObject> m_library;
    LibraryAware *m_reference = nullptr;
    QPointer<QObject> m_referenceLifetime;
    std::function<QObject *(QObject *library)> m_localSettings;
    std::function<QObject *(QObject *library)> m_sharedSettings;
};

} // namespace tavrel::uikit
