/*
 * Gives Qt widgets a view-controller life cycle: one setup before the first show, then paired
 * setup and cleanup as the widget appears and disappears. The base keeps the represented object
 * and its observers in step, and looks for the library in its own pointer, the reference
 * controller and the open library, in that order. QzViewController drives the cycle from show and
 * hide events and counts setups, so that destruction can run the cleanups still due.
 * KVViewController is a separate widget, bound to the library given at construction.
 */
#include "uikit/viewcontroller.h"

#include <QHideEvent>
#include <QShowEvent>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "foundation/log.h"
#include "model/records/baseschema.h"

namespace tavrel::uikit {

namespace {

qsizetype g_instanceCounter = 0;  // main thread only, never reset

tavrel::model::ObjectID recordIdentity(const QVariant &v)
{
    if (v.canConvert<tavrel::model::BaseSchema *>()) {
        if (auto *record = v.value<tavrel::model::BaseSchema *>())
            return record->objectID();
    }
    return {};
}

} // namespace

// Records compare by objectID, so two pointers to the same record count as the same object. If one
// side alone has an ID they differ; if neither has, the variants are compared directly. Two nulls
// are the same.
bool qzIsSameObject(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const tavrel::model::ObjectID ia = recordIdentity(a);
    const tavrel::model::ObjectID ib = recordIdentity(b);
    if (!ia.isNull() || !ib.isNull())
        return ia == ib;
    return a == b;
}

QzViewControllerBase::QzViewControllerBase(QWidget *parent) : QzViewControllerBase(KitServices(), parent) {}

QzViewControllerBase::QzViewControllerBase(const KitServices &services, QWidget *parent)
    : QWidget(parent), m_openLibrary(services.currentLibrary)
{
    didFinishInit();
}

QzViewControllerBase::~QzViewControllerBase()
{
    QZ_LOG_DEBUG(QStringLiteral("#qzvc %1 #deinit").arg(logName()));
    setRepresentedObject(QVariant());
    m_library = nullptr;
}

// Runs at construction and again before the first show, so one controller can appear in the log
// under two numbers.
void QzViewControllerBase::rename()
{
    m_number = g_instanceCounter++;
}

QString QzViewControllerBase::logName() const
{
    if (m_number < 0)
        return QStringLiteral("?");
    // The class is read when the name is asked for: while a constructor runs,
    // C++ knows only the base being built.
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // __cxa_demangle allocates with malloc, so the buffer goes to free(), which accepts the null
    // of a failed call. The name has been copied by then.
    std::free(plain);
    name = name.section(QStringLiteral("::"), -1);
    return name + u'.' + QString::number(m_number);
}

void QzViewControllerBase::didFinishInit()
{
    if (m_didFinishInit)
        return;
    m_didFinishInit = true;
    rename();
}

// The interface pointer cannot tell when its object dies, so lifetime stands in for it. With a
// null lifetime the reference is not used.
void QzViewControllerBase::setReferenceController(LibraryAware *reference, QObject *lifetime)
{
    m_reference = reference;
    m_referenceLifetime = lifetime;
}

LibraryAware *QzViewControllerBase::referenceController() const
{
    return m_referenceLifetime ? m_reference : nullptr;
}

QObject *QzViewControllerBase::library() const
{
    if (m_library)
        return m_library;
    if (LibraryAware *reference = referenceController())
        if (QObject *library = reference->library())
            return library;
    return m_openLibrary ? m_openLibrary() : nullptr;
}

// deleteLater() arrives here while the object is still whole, so cleanup can use derived members;
// in the base destructor they are gone. It must come before QWidget::event(), which deletes the
// object.
bool QzViewControllerBase::event(QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete)
        prepareForDestruction();
    return QWidget::event(event);
}

void QzViewControllerBase::prepareForDestruction()
{
    setRepresentedObject(QVariant());
}

// Old observers go while the old object is still stored, and new ones come once the new object is
// in place. For the same object the observers stay, though the variant is replaced.
void QzViewControllerBase::setRepresentedObject(const QVariant &object)
{
    const QVariant previous = m_representedObject;
    const bool same = qzIsSameObject(previous, object);
    if (!same && !previous.isNull())
        removeRepresentedObjectObservers();
    m_representedObject = object;
    if (!same && !object.isNull())
        addRepresentedObjectObservers();
}

QzViewController::QzViewController(QWidget *parent) : QzViewControllerBase(parent) {}

QzViewController::QzViewController(const KitServices &services, QWidget *parent)
    : QzViewControllerBase(services, parent)
{
}

// Covers a deletion that did not pass through prepareForDestruction(); after that call the count
// is 0 and the loop does nothing. Calls made here no longer reach a subclass's overrides.
QzViewController::~QzViewController()
{
    QZ_LOG_DEBUG(QStringLiteral("#qzvc %1 #deinit").arg(logName()));
    m_inDestructor = true;
    while (m_countViewSetup > 0) {
        cleanupViewVisible();
        --m_countViewSetup;
    }
}

void QzViewController::prepareForDestruction()
{
    // Set before the loop, so that a hide event caused by the cleanup does not start another one.
    m_inDestructor = true;
    while (m_countViewSetup > 0) {
        cleanupViewVisible();
        --m_countViewSetup;
    }
    QzViewControllerBase::prepareForDestruction();
}

void QzViewController::viewWillAppear()
{
    // The flag is set before the setup runs, so a show triggered from within it does not run it
    // twice.
    if (!m_didFinishSetup) {
        m_didFinishSetup = true;
        rename();
        setupViewController();
    }
}

void QzViewController::viewDidAppear()
{
    setupViewVisible();
    ++m_countViewSetup;
}

void QzViewController::viewWillDisappear()
{
    if (m_countViewSetup > 0) {
        cleanupViewVisible();
        --m_countViewSetup;
    } else {
        QZ_LOG_DEBUG(QStringLiteral("#qzvc %1 viewWillDisappear skipped cleanup (viewDidAppear was never called)")
                         .arg(logName()));
    }
}

// Spontaneous events come from the window system, for instance on minimising and restoring. They
// are skipped here and in hideEvent(), which keeps setups and cleanups paired.
void QzViewController::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        viewWillAppear();
    QzViewControllerBase::showEvent(event);
    if (!event->spontaneous())
        viewDidAppear();
}

void QzViewController::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous() && !m_inDestructor)
        viewWillDisappear();
    QzViewControllerBase::hideEvent(event);
}

// --- library-bound ---

KVViewController::KVViewController(QObject *library, QWidget *parent)
    : KVViewController(library, KitServices(), parent)
{
}

KVViewController::KVViewController(QObject *library, const KitServices &services, QWidget *parent)
    : QWidget(parent), m_library(library), m_localSettings(services.localSettings),
      m_sharedSettings(services.sharedSettings)
{
}

// Unlike QzViewControllerBase, this has no fallback to the open library: without its own library
// or a live reference the answer is nullptr.
QObject *KVViewController::library() const
{
    if (m_library)
        return m_library;
    if (m_referenceLifetime && m_reference)
        return m_reference->library();
    return nullptr;
}

// Ignores its argument and logs a warning; the library is set by the constructor alone.
void KVViewController::setLibrary(QObject *)
{
    QZ_LOG_WARNING(QStringLiteral("#kvvc KVViewController.library is readonly\n\n\tExpr:  false"));
}

void KVViewController::setReferenceController(LibraryAware *reference, QObject *lifetime)
{
    m_reference = reference;
    m_referenceLifetime = lifetime;
}

// The settings function is called with a non-null library only; nullptr means that the library or
// the function is missing.
QObject *KVViewController::local() const
{
    QObject *lib = library();
    return lib && m_localSettings ? m_localSettings(lib) : nullptr;
}

QObject *KVViewController::shared() const
{
    QObject *lib = library();
    return lib && m_sharedSettings ? m_sharedSettings(lib) : nullptr;
}

} // namespace tavrel::uikit
