// Typesets the agreement text as the PDF that the About dialog opens.
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    // Created before fonts and text layout are used, which need it. It also takes Qt's own options
    // out of argc, so the count below sees only the two file names.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_eula_pdf Eula.txt Eula.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The text is read as UTF-8 whatever the locale, unlike the file names.
    const QString text = QString::fromUtf8(in.readAll());

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Corvane Tessalind End-User License Agreement"));
    writer.setCreator(QStringLiteral("Corvane Tessalind"));

    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    doc.setDefaultFont(font);
    // Plain text keeps characters such as < and & as they are.
    doc.setPlainText(text);
    // The document has no page size of its own, so print breaks it into pages to fit the writer's,
    // which must be set by now.
    doc.print(&writer);
    return 0;
}
