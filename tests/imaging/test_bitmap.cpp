// Tests of the in-memory bitmap: row padding, row order and empty sizes.
#include "imaging/Bitmap.h"

#include <QTest>

#include <algorithm>

// Qt Test runs the slots in the order declared and calls a slot once per row of the _data slot
// that shares its name.
class TestBitmap : public QObject {
    Q_OBJECT
private slots:
    void padsRowsToFourBytes_data();
    void padsRowsToFourBytes();
    void startsBlack();
    void storesBottomRowFirst();
    void emptySizes_data();
    void emptySizes();
};

void TestBitmap::padsRowsToFourBytes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("stride");
    // Three bytes per pixel, rounded up to a multiple of four: width 5 needs 15 bytes and takes
    // 16, while 1920 needs 5760 and takes no padding.
    QTest::newRow("1") << 1 << 4;
    QTest::newRow("2") << 2 << 8;
    QTest::newRow("3") << 3 << 12;
    QTest::newRow("4") << 4 << 12;
    QTest::newRow("5") << 5 << 16;
    QTest::newRow("1920") << 1920 << 5760;
    QTest::newRow("1921") << 1921 << 5764;
}

void TestBitmap::padsRowsToFourBytes()
{
    QFETCH(int, width);
    QFETCH(int, stride);
    const imaging::Bitmap bitmap(width, 3);
    QCOMPARE(bitmap.stride(), std::size_t(stride));
    QCOMPARE(imaging::Bitmap::strideFor(width), std::size_t(stride));
    QCOMPARE(bitmap.pixels().size(), std::size_t(stride) * 3);
}

void TestBitmap::startsBlack()
{
    const imaging::Bitmap bitmap(5, 4);
    const auto pixels = bitmap.pixels();
    QVERIFY(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; }));
}

// Row y starts (height - 1 - y) strides into the pixels, so of three rows the last is at 0 and the
// first at two strides.
void TestBitmap::storesBottomRowFirst()
{
    imaging::Bitmap bitmap(2, 3);
    QCOMPARE(bitmap.scanLine(2), bitmap.pixels().data());
    QCOMPARE(bitmap.scanLine(0), bitmap.pixels().data() + 2 * bitmap.stride());
}

void TestBitmap::emptySizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("default") << -1 << -1;
    QTest::newRow("no width") << 0 << 7;
    QTest::newRow("no height") << 7 << 0;
    QTest::newRow("negative") << -5 << 3;
}

void TestBitmap::emptySizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // Two negative sizes stand for the default constructor; the other rows go through the
    // constructor with sizes.
    const imaging::Bitmap bitmap = width < 0 && height < 0 ? imaging::Bitmap()
                                                           : imaging::Bitmap(width, height);
    QVERIFY(bitmap.isEmpty());
    QVERIFY(bitmap.pixels().empty());
    // A negative size must not be reported back: the row with width -5 has to read as 0 or more.
    QVERIFY(bitmap.width() >= 0 && bitmap.height() >= 0);
}

QTEST_APPLESS_MAIN(TestBitmap)
#include "test_bitmap.moc"
