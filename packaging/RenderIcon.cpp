// Build tool: renders the application's SVG icon into square PNG files of the given sizes.
//   kestrone_render_icon SVG OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZE.png for every SIZE

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: kestrone_render_icon SVG OUTPUT_DIR SIZE...\n", stderr);
        return 2;
    }
    // The offscreen platform lets the tool run without a display, as in a build; it must be set
    // before QGuiApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    // Index 1 is the SVG path, 2 the output directory and 3 onward the sizes.
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kestrone_render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        // A size must parse fully as an integer above zero, so "48px" or "0" stops the run; PNGs
        // written for earlier sizes stay on disk.
        if (!ok || size <= 0) {
            std::fprintf(stderr, "kestrone_render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The SVG is drawn into the full square of the transparent image.
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Painting must be ended before the image is saved.
        painter.end();
        const QString path = arguments.at(2) + QLatin1Char('/') + arguments.at(i) + QStringLiteral(".png");
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "kestrone_render_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
