// Every page's own layout table: at the design size (in pixels) each control
// sits at its table rectangle, and minimise/restore and odd sizes in between
// leave no drift.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "ui/cam/cam_page.h"
#include "ui/comm/comm_page.h"
#include "ui/params/param_page.h"
#include "ui/status/status_page.h"
#include "ui/tuning/spectrum_page.h"
#include "ui/waveform/waveform_page.h"

namespace {

struct PageCase {
    const char* name;
    std::function<std::unique_ptr<PageBase>()> make;
};

template <class T>
PageCase Case(const char* name) {
    return {name, [] { return std::unique_ptr<PageBase>(std::make_unique<T>()); }};
}

// Where every control of the table is now, in table order.
std::vector<QRect> Placed(const PageBase& page) {
    std::vector<QRect> rects;
    for (const auto& e : page.LayoutTable()) {
        const QWidget* c = page.Control(e.id);
        rects.push_back(c != nullptr ? c->geometry() : QRect());
    }
    return rects;
}

TEST(ShellPagesLayout, ControlsSitAtTheirTableRectanglesAndDoNotDrift) {
    const PageCase pages[] = {
        Case<CommPage>("communication"),
        Case<StatusPage>("status"),
        Case<ParameterPage>("parameters"),
        Case<WaveformPage>("waveform"),
        Case<CamPage>("cam"),
        Case<SpectrumPage>("spectrum"),
    };
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<PageBase> page = p.make();
        ASSERT_GT(page->DesignWidth(), 0);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->resize(1000, 640);
        const std::vector<QRect> big = Placed(*page);

        page->resize(page->DesignWidth(), page->DesignHeight());
        // A later entry for the same control is where it ends up.
        std::map<int, QRect> table;
        for (const auto& e : page->LayoutTable()) {
            if (e.mode == 6 && e.percent <= 100) {
                table[e.id] = QRect(e.x, e.y, e.width, e.height);
            }
        }
        int placed = 0;
        for (const auto& [id, rect] : table) {
            if (const QWidget* c = page->Control(id)) {
                EXPECT_EQ(c->geometry(), rect) << id;
                ++placed;
            }
        }
        EXPECT_GT(placed, 0);

        for (const QSize s : {QSize(1111, 701), QSize(1003, 641), QSize(1400, 877)}) {
            page->resize(s);
        }
        page->showMinimized();
        page->showNormal();
        page->resize(1000, 640);
        EXPECT_EQ(Placed(*page), big);
    }
}

}  // namespace
