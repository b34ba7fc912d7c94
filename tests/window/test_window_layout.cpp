// The window's layout: every field where the layout table puts it, and the window's frame.
#include "support/Cameras.h"
#include "support/Colours.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>
#include <vector>

// Every test builds its own TFrm_Camera, so no window state passes from one to the next. Layout is
// read from widget properties; where only the drawn result tells, widgets are grabbed into images
// and their pixels are examined. The one thing kept outside the tests is the accessibleEvents
// list, which its test clears before use.
class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void init() { setCameras(""); }

    void field_data();
    void field();
    void window();
    void tabOrder();
    void firstFocus_data();
    void firstFocus();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void captionShowsUntilPicture();
    void pictureIsStretched();
    void pictureIsAtDevicePixels();
    void glyphsAreAtDevicePixels_data();
    void glyphsAreAtDevicePixels();
    void videoWindowIsBlack();
    void menu();
    void accessible_data();
    void accessible();
    void pictureTellsItChanged();
};

// The row name is the widget's object name, which field() looks up, and the geometry is relative
// to the parent in the first column.
void TestWindowLayout::field_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("GroupBox2") << "ClientArea" << QRect(6, 0, 330, 305) << "";
    QTest::newRow("Panel2") << "GroupBox2" << QRect(8, 13, 314, 238) << "";
    QTest::newRow("VideoWindow") << "Panel2" << QRect(4, 5, 306, 229) << "";
    QTest::newRow("SnapShot") << "GroupBox2" << QRect(82, 260, 137, 33) << "Capturar Imagem";
    // GroupBox2 starts at x = 6 and is 330 wide, so its last column is 335, the same column where
    // this box starts: the two frames overlap by one pixel.
    QTest::newRow("GroupBox1") << "ClientArea" << QRect(335, 0, 329, 305) << "";
    QTest::newRow("Panel1") << "GroupBox1" << QRect(7, 11, 314, 238) << "Imagem Capturada";
    // The picture lies on top of Panel1, whose caption shows through until there is a picture;
    // captionShowsUntilPicture() checks that.
    QTest::newRow("Image") << "Panel1" << QRect(4, 4, 306, 229) << "";
    // The ampersand marks the keyboard mnemonic, and text() returns it as part of the caption.
    QTest::newRow("BitBtn8") << "GroupBox1" << QRect(64, 263, 99, 33) << "&Confirmar";
    QTest::newRow("BitBtn9") << "GroupBox1" << QRect(173, 263, 99, 33) << "Cancelar";
}

void TestWindowLayout::field()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    TFrm_Camera window;
    // The window is not shown in this test, so the geometry must already be final after
    // construction and not depend on a layout pass.
    auto *widget = window.findChild<QWidget *>(QTest::currentDataTag());
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // Buttons, labels and group boxes keep their caption in different properties. For a widget of
    // another kind the caption column is not compared.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(box->title(), caption);
}

void TestWindowLayout::window()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QString("Capturar Imagem da WebCam"));
    // The 670 x 309 is the area below the menu bar, so the bar's height, which varies with style
    // and font, does not disturb the field positions.
    QCOMPARE(window.centralWidget()->size(), QSize(670, 309));
    QCOMPARE(window.centralWidget()->y(), window.menuBar()->height());
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    const QRect screen = window.screen()->availableGeometry();
    // center() rounds to whole pixels, so a difference of up to two is accepted.
    QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 2);
    QVERIFY(qAbs(window.geometry().center().y() - screen.center().y()) <= 2);

    // family() gives the family asked for, not the one the system substituted, so this holds even
    // where the font is not installed.
    QCOMPARE(window.font().family(), QString("MS Sans Serif"));
    QCOMPARE(window.Panel1->font().family(), QString("Arial"));
    QVERIFY(window.Panel1->font().bold());
    QCOMPARE(window.Panel1->alignment(), Qt::AlignCenter);
    QCOMPARE(window.Panel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(window.Panel2->lineWidth(), 2);
    QVERIFY(window.GroupBox1->title().isEmpty());
    QVERIFY(!window.BitBtn8->icon().isNull());
    QVERIFY(!window.BitBtn9->icon().isNull());
    QCOMPARE(window.BitBtn8->iconSize(), QSize(18, 18));
}

void TestWindowLayout::tabOrder()
{
    TFrm_Camera window;
    QList<QWidget *> order;
    // The focus chain is a ring through all widgets of the window, including those Tab skips.
    // Walking it from BitBtn8 back to BitBtn8 visits each once, and the focus policy filters out
    // those that Tab does not reach.
    QWidget *next = window.BitBtn8;
    do {
        if (next->focusPolicy() & Qt::TabFocus)
            order << next;
        next = next->nextInFocusChain();
    } while (next != window.BitBtn8);
    const QList<QWidget *> expected{window.BitBtn8, window.BitBtn9, window.SnapShot};
    // Only the first three are fixed; other widgets may follow them. If fewer than three take Tab,
    // mid() returns a shorter list and the comparison fails.
    QCOMPARE(order.mid(0, 3), expected);
}

// Puts a picture in the picture control, as a snapshot does.
static void showPicture(TFrm_Camera &window, imaging::Bitmap bitmap)
{
    // Bitmap() hands out the control's own bitmap, so the assignment replaces the contents
    // directly and pictureChanged() must follow to tell the control about it.
    window.Image->Bitmap() = std::move(bitmap);
    window.Image->pictureChanged();
}

void TestWindowLayout::firstFocus_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers();
    QTest::newRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers();
    // The keypad's Enter arrives with KeypadModifier set, as from a real keyboard. A handler that
    // insisted on no modifiers at all would ignore it, which is why TBitBtn masks that one out.
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// The window opens on the first of the tab order, "Confirmar": the key at once confirms,
// keeping what the folder holds.
void TestWindowLayout::firstFocus()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ScratchWorkingDirectory cwd;
    // An empty file is enough here, since only its existence is checked at the end.
    QFile earlier(cwd.file("ImagemCapturada.jpg"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.BitBtn8);
    // keyClick() delivers to the widget it is given, so the widget that has the focus is passed to
    // imitate real typing.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QVERIFY(!window.isVisible());
    QVERIFY(QFile::exists(cwd.file("ImagemCapturada.jpg")));
}

void TestWindowLayout::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Three buttons by two keys make six rows.
    for (const char *button : {"SnapShot", "BitBtn8", "BitBtn9"}) {
        QTest::addRow("%s Enter", button) << button << Qt::Key_Return << Qt::KeyboardModifiers();
        QTest::addRow("%s keypad Enter", button) << button << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
}

// Enter and the keypad's Enter press the button that has the focus, and only that one; with
// Ctrl or Alt held they do nothing.
void TestWindowLayout::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ScratchWorkingDirectory cwd;
    QFile earlier(cwd.file("ImagemCapturada.jpg"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // The content matters: it lets a file that was kept be told apart from one that a snapshot has
    // emptied.
    earlier.write("left by an earlier run");
    earlier.close();
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *focused = window.findChild<QPushButton *>(button);
    focused->setFocus();
    const QList<QPushButton *> buttons{window.SnapShot, window.BitBtn8, window.BitBtn9};
    // QSignalSpy can be neither copied nor moved, so the vector holds pointers. The spies stand in
    // the same order as `buttons`, which the index loop below relies on.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton *each : buttons)
        clicks.push_back(std::make_unique<QSignalSpy>(each, &QPushButton::clicked));

    // Tried before the plain key, because two of the three buttons close the window. For the
    // keypad row the modifiers become, for example, Ctrl and Keypad; TBitBtn removes only Keypad,
    // so Ctrl remains and no click follows.
    for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(focused, key, modifiers | held);
    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);

    QTest::keyClick(focused, key, modifiers);
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(clicks[i]->count(), buttons[i] == focused ? 1 : 0);
    // What the click did: a snapshot taken (empty, with no camera), the file kept, or removed.
    const QFileInfo file(cwd.file("ImagemCapturada.jpg"));
    // Three outcomes are told apart: SnapShot leaves an empty file and an open window, BitBtn8
    // leaves the 22 bytes written above and closes, and BitBtn9 leaves no file and closes.
    QCOMPARE(file.exists(), focused != window.BitBtn9);
    QCOMPARE(file.exists() && file.size() == 0, focused == window.SnapShot);
    QCOMPARE(window.isVisible(), focused == window.SnapShot);
}

// Counts the pixels whose grey value is below 96, used as a measure of visible caption text: black
// letters count, white does not. Each comparison adds 0 or 1.
static int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96;
    return dark;
}

void TestWindowLayout::captionShowsUntilPicture()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.Image->hasPicture());
    // Grabbed by itself, the empty control draws nothing dark. The next line grabs the panel over
    // the same rectangle, which includes both the caption and the control above it.
    QVERIFY(darkPixels(window.Image->grab().toImage()) == 0);
    QVERIFY(darkPixels(window.Panel1->grab(window.Image->geometry()).toImage()) > 20);

    imaging::Bitmap white(8, 8);
    // With every byte at 0xff the picture is pure white, so any dark pixel left afterwards would
    // have to come from the caption.
    std::fill(white.pixels().begin(), white.pixels().end(), 0xff);
    showPicture(window, std::move(white));
    QVERIFY(window.Image->hasPicture());
    QCOMPARE(darkPixels(window.Panel1->grab(window.Image->geometry()).toImage()), 0);
}

void TestWindowLayout::pictureIsStretched()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Two columns, red on the left and blue on the right; the top row green.
    imaging::Bitmap bitmap(2, 2);
    // A pixel is three bytes in the order blue, green, red, so in either row the pixel at x = 1
    // starts at byte 3.
    auto paint = [&](int x, int y, int r, int g, int b) {
        std::uint8_t *pixel = bitmap.scanLine(y) + 3 * x;
        pixel[0] = b, pixel[1] = g, pixel[2] = r;
    };
    paint(0, 0, 0, 255, 0), paint(1, 0, 0, 255, 0);
    paint(0, 1, 255, 0, 0), paint(1, 1, 0, 0, 255);
    showPicture(window, std::move(bitmap));

    const QImage shown = window.Image->grab().toImage();
    // grab() returns device pixels, so this size and the sample points below apply at a scale of
    // 1.
    QCOMPARE(shown.size(), QSize(306, 229));
    // The samples lie two pixels in from the corners, far from the middle lines, where stretching
    // 2 x 2 pixels to 306 x 229 may blend neighbouring colours.
    QCOMPARE(QColor(shown.pixel(2, 2)), QColor(0, 255, 0));
    QCOMPARE(QColor(shown.pixel(303, 2)), QColor(0, 255, 0));
    QCOMPARE(QColor(shown.pixel(2, 226)), QColor(255, 0, 0));
    QCOMPARE(QColor(shown.pixel(303, 226)), QColor(0, 0, 255));
}

// The still is reduced for the screen's own pixels: at a scale of 2, a picture of noise shows
// noise in every screen pixel, not in squares of four.
void TestWindowLayout::pictureIsAtDevicePixels()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Larger than the control even at a scale of 2, where it covers 612 x 458 pixels, so the
    // picture is reduced and not enlarged.
    imaging::Bitmap noise(1280, 960);
    // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps at 32 bits,
    // and the top byte is taken because the low bits of such a generator repeat after a short
    // period.
    std::uint32_t state = 12345;
    for (std::uint8_t &byte : noise.pixels())
        byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    showPicture(window, std::move(noise));
    const qreal ratio = window.Image->devicePixelRatio();
    const QPixmap shown = window.Image->grab();
    QCOMPARE(shown.size(), QSize(306, 229) * ratio);
    // A picture first reduced to 306 x 229 and then doubled would have nearly all its squares in
    // one colour; noise drawn at full resolution has few.
    const double doubled = shareOfDoubledPixels(shown.toImage());
    QVERIFY2(doubled < 0.1, qPrintable(QString("%1 of the 2 x 2 squares are one colour").arg(doubled)));
}

void TestWindowLayout::glyphsAreAtDevicePixels_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("BitBtn8") << "BitBtn8";
    QTest::newRow("BitBtn9") << "BitBtn9";
}

// The check mark and the cross are 18 x 18 in the window's units, drawn at the screen's own
// pixels (36 x 36 at a scale of 2) in every state, whatever scale the window is shown at.
void TestWindowLayout::glyphsAreAtDevicePixels()
{
    QFETCH(QString, button);
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *glyphButton = window.findChild<QPushButton *>(button);
    const qreal ratio = glyphButton->devicePixelRatio();
    QCOMPARE(glyphButton->iconSize(), QSize(18, 18));
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // The size is asked for in window units and the ratio apart, so an icon holding only an 18
        // x 18 image would return too small a pixmap at a scale of 2.
        const QPixmap glyph = glyphButton->icon().pixmap(QSize(18, 18), ratio, mode);
        QCOMPARE(glyph.size(), QSize(18, 18) * ratio);
        QCOMPARE(glyph.devicePixelRatio(), ratio);
        // Drawn there, not enlarged: the available sizes are the screen's.
        QCOMPARE(glyphButton->icon().availableSizes(mode).value(0), QSize(18, 18) * ratio);
    }
    // Pressed, the button shows the strip's third image, at the same resolution.
    QTest::mousePress(glyphButton, Qt::LeftButton);
    // The pressed signal runs TBitBtn::showState(), which swaps in the second icon made by
    // makeIcons(), so that icon needs its own check.
    QCOMPARE(glyphButton->icon().pixmap(QSize(18, 18), ratio).size(), QSize(18, 18) * ratio);
    QTest::mouseRelease(glyphButton, Qt::LeftButton, {}, QPoint(-5, -5)); // released outside: no click
}

void TestWindowLayout::videoWindowIsBlack()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shown = window.VideoWindow->grab().toImage();
    QCOMPARE(shown.size(), QSize(306, 229));
    // The first pixel, the middle and the last pixel of the 306 x 229 area.
    for (QPoint p : {QPoint(0, 0), QPoint(153, 114), QPoint(305, 228)})
        QCOMPARE(QColor(shown.pixel(p)), QColor(Qt::black));
}

void TestWindowLayout::menu()
{
    TFrm_Camera window;
    // The bar has a single entry, and that entry opens Devices itself.
    QCOMPARE(window.MainMenu1->actions().size(), 1);
    QCOMPARE(window.MainMenu1->actions().first()->menu(), window.Devices);
    QCOMPARE(window.Devices->title(), QString("Escolha a Camêra"));
    QVERIFY(window.Devices->actions().isEmpty());
}

void TestWindowLayout::accessible_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::newRow("GroupBox2") << "Câmera" << "A imagem ao vivo da câmera e o botão Capturar Imagem"
                               << QAccessible::Grouping;
    QTest::newRow("VideoWindow") << "Imagem ao vivo"
                                 << "A imagem da câmera escolhida no menu Escolha a Camêra, preta enquanto"
                                    " nenhuma câmera está ligada"
                                 << QAccessible::Graphic;
    QTest::newRow("GroupBox1") << "Foto" << "A imagem capturada e os botões Confirmar e Cancelar"
                               << QAccessible::Grouping;
    // The description before any snapshot; pictureTellsItChanged() checks the one that replaces
    // it.
    QTest::newRow("Image") << "Imagem capturada" << "Nenhuma imagem capturada ainda" << QAccessible::Graphic;
}

// What a screen reader is told of the pictures and their groups, as it asks Qt's interfaces.
void TestWindowLayout::accessible()
{
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QAccessible::Role, role);
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *widget = window.findChild<QWidget *>(QTest::currentDataTag());
    // For the two pictures the interface comes from the factory in PictureAccessibility.cpp, which
    // gives them the Graphic role. Qt's cache owns the interface, so the test does not delete it.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(interface && interface->isValid());
    QCOMPARE(interface->text(QAccessible::Name), name);
    QCOMPARE(interface->text(QAccessible::Description), description);
    QCOMPARE(interface->role(), role);
    QCOMPARE(interface->parent()->object(), widget->parentWidget());
}

// Qt takes a plain function as its update handler, which cannot capture anything, so the events
// are collected at file level.
static QList<std::pair<QObject *, QAccessible::Event>> accessibleEvents;

static void keepAccessibleEvent(QAccessibleEvent *event)
{
    // The event is valid only during the call, so its object and type are copied out.
    accessibleEvents.append({event->object(), event->type()});
}

// Each snapshot tells a screen reader that the picture changed, even to one of the same size,
// and the picture's description says what it holds.
void TestWindowLayout::pictureTellsItChanged()
{
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As when a screen reader runs.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    accessibleEvents.clear();
    // Installed before accessibility is switched on, and from then on events come to this handler.
    QAccessible::installUpdateHandler(keepAccessibleEvent);
    platform->setActive(true);
    // A failed QVERIFY or QCOMPARE returns from the test at once; the guard restores the global
    // accessibility state on that path too.
    const auto cleanUp = qScopeGuard([platform] {
        platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    });
    const std::pair<QObject *, QAccessible::Event> changed{window.Image, QAccessible::VisibleDataChanged};

    showPicture(window, imaging::Bitmap(640, 480));
    // Exactly one event for each picture, so a screen reader does not announce it twice.
    QCOMPARE(accessibleEvents.count(changed), 1);
    QVERIFY(accessibleEvents.contains(std::pair<QObject *, QAccessible::Event>(window.Image, QAccessible::DescriptionChanged)));
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(window.Image);
    QCOMPARE(interface->text(QAccessible::Description), QString("A última imagem capturada, de 640 × 480 pixels"));

    // The same size again leaves the description's text as it was, so the change of visible data
    // is what reports the new picture. The list was not cleared, hence a total of 2.
    showPicture(window, imaging::Bitmap(640, 480));
    QCOMPARE(accessibleEvents.count(changed), 2);
}

CAPTURAR_TEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
