#include "foundation/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(tavrel::foundation::versionString());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrel, a document manager for bookkeeping papers"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    QTextStream(stdout) << "Tavrel " << tavrel::foundation::versionString() << "\n";
    return 0;
}
