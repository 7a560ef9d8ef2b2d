// Drawing the map view: 200 pins and a 5,000-point route line on a 320 x 416 map, against
// raw QPainter drawing the same shapes (the same pin picture, the same two-pass line) at
// points projected beforehand. The ratio shows what the map's own work costs on top of
// the drawing: projecting every point on every frame, finding each pin's view, the
// ground and the scale bar.
//
//   build/bench/bench_MapViewBench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Environment.h"
#include "MapAnnotation.h"
#include "MapAnnotationView.h"
#include "MapManager.h"
#include "MapOverlay.h"
#include "MapView.h"

namespace {

constexpr double kLat = 30.27415;
constexpr double kLng = 120.15515;
constexpr int kPins = 200;
constexpr int kLinePoints = 5000;
const QSize kSize(320, 416);

// The map asks this delegate for a view of each overlay and gets a polyline view with a blue
// stroke at 0.7 alpha, a cyan fill and width 3. The only overlay added is the route polyline.
class LineLook : public MapViewDelegate
{
public:
    MapOverlayView *mapViewViewForOverlay(MapView *, MapOverlay *overlay) override
    {
        auto *view = new MapPolylineView(qobject_cast<MapPolyline *>(overlay));
        QColor stroke(Qt::blue);
        stroke.setAlphaF(0.7);
        view->setStrokeColor(stroke);
        view->setFillColor(Qt::cyan);
        view->setLineWidth(3.0);
        return view;
    }
};

// Members are destroyed in reverse order, so the map goes before `owner` (the parent of every
// annotation and the polyline) and before `look`, the delegate it points to.
struct Scene
{
    LineLook look;
    QObject owner;
    std::unique_ptr<MapView> map;
    QList<MapCoordinate> line;
    QList<MapCoordinate> pins;

    Scene()
    {
        // Nothing answers here: no street layer, the same shapes on both sides.
        MapManager::setServiceUrl(QStringLiteral("http://127.0.0.1:9"));
        map = std::make_unique<MapView>();
        map->resize(kSize);
        map->setDelegate(&look);
        map->setCenterCoordinate({kLat, kLng}, false);
        // A fixed seed places the same 200 pins on every run, so runs can be compared.
        QRandomGenerator random(15);
        QList<MapAnnotation *> annotations;
        for (int i = 0; i < kPins; ++i) {
            // Each pin lies within ±0.008 of latitude and ±0.009 of longitude from the centre.
            const MapCoordinate c{kLat + (random.generateDouble() - 0.5) * 0.016, kLng + (random.generateDouble() - 0.5) * 0.018};
            pins.append(c);
            auto *a = new PointAnnotation(&owner);
            a->setCoordinate(c);
            a->setTitle(QStringLiteral("网吧%1").arg(i));
            annotations.append(a);
        }
        map->addAnnotations(annotations);
        // A street-bound route that sweeps the map in rows, a point every few metres.
        const int rows = 10;
        // 5,000 / 10 = 500 points per row.
        const int perRow = kLinePoints / rows;
        for (int r = 0; r < rows; ++r) {
            // Rows start 0.0075 below the centre and climb by 0.0016: row 0 sits at kLat − 0.0075
            // and row 9 at kLat + 0.0069.
            const double lat = kLat - 0.0075 + r * 0.0016;
            for (int i = 0; i < perRow; ++i) {
                const double t = double(i) / (perRow - 1);
                // Even rows run from west to east and odd rows run back, so the end of one row
                // lies above the start of the next.
                const double lng = kLng - 0.008 + 0.016 * (r % 2 == 0 ? t : 1 - t);
                // The last point of each row is raised by 0.0008, half a row spacing, so the line
                // climbs toward the next row instead of jumping to it.
                line.append({lat + (i == perRow - 1 ? 0.0008 : 0.0), lng});
            }
        }
        map->addOverlay(new MapPolyline(line, &owner));
    }
};

// The scene is built once, on the first call; main calls this before any benchmark runs, so setup
// stays out of the timed loops.
Scene &scene()
{
    static Scene s;
    return s;
}

void App_DrawMap(benchmark::State &state)
{
    Scene &s = scene();
    // The image has twice the pixels at a device pixel ratio of 2, so drawing in the 320 × 416
    // logical space fills 640 × 832 pixels.
    QImage target(kSize * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&target);
        // render projects every coordinate again on each frame; that work is what the raw side
        // leaves out.
        s.map->render(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The points are projected once, before the loop, so only QPainter drawing is timed here.
void Raw_DrawShapes(benchmark::State &state)
{
    Scene &s = scene();
    QPolygonF polygon;
    for (const MapCoordinate &c : s.line)
        polygon.append(s.map->pointForCoordinate(c));
    QList<QPointF> anchors;
    for (const MapCoordinate &c : s.pins)
        anchors.append(s.map->pointForCoordinate(c));
    // The same pin picture the map draws.
    PinAnnotationView pin(nullptr, QString());
    // The pin is drawn once into an 18 × 30 pixmap with its anchor at the bottom centre (9, 30);
    // subtracting that offset at draw time puts the tip on each projected point.
    QPixmap picture(QSize(18, 30) * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        pin.draw(p, QPointF(9, 30));
    }
    QColor stroke(Qt::blue);
    stroke.setAlphaF(0.7);
    QImage target(kSize * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.fillRect(QRect(QPoint(0, 0), kSize), QColor(242, 239, 233));
        painter.setRenderHint(QPainter::Antialiasing);
        // The wide, translucent pass goes first and the narrow cyan pass goes on top of it.
        painter.setPen(QPen(stroke, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(polygon);
        painter.setPen(QPen(QColor(Qt::cyan), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(polygon);
        for (const QPointF &a : anchors)
            painter.drawPixmap(a - QPointF(9, 30), picture);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Keeps each run's adjusted real time by name. A name with no run reads as 0 through operator[],
// and a raw time of 0 prints a ratio of 0 instead of dividing.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double app = m_times["App_DrawMap"];
        const double raw = m_times["Raw_DrawShapes"];
        std::printf("\nmap view %.1f us, raw QPainter %.1f us: %.2fx (aim: within 1.5x)\n", app, raw,
                    raw > 0 ? app / raw : 0.0);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

BENCHMARK(App_DrawMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_DrawShapes)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Drawing goes offscreen unless the caller has already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Environment::instance().setAnimationsEnabled(false);
    // Builds the scene before timing starts, so the first iteration does not pay for it.
    scene();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
