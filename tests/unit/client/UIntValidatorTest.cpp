/*
 * Data-driven tests of UIntValidator. Each row sets a bottom and a top, validates one text and
 * checks the returned state. Each row also requires that validate leaves both the text and the
 * cursor position unchanged. Two further slots check that a new validator spans 0 to 4294967295,
 * and that setTop and setBottom emit their own signal and QValidator::changed only when the value
 * actually differs.
 */
#include "app/UIntValidator.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

class UIntValidatorTest : public QObject {
    Q_OBJECT

private slots:
    void validate_data() {
        QTest::addColumn<uint>("bottom");
        QTest::addColumn<uint>("top");
        QTest::addColumn<QString>("input");
        // The expected state is held as int, and validate casts the returned QValidator::State to
        // int before comparing, so the rows can use plain int constants.
        QTest::addColumn<int>("state");
        const uint max = 4294967295u;
        const int invalid = QValidator::Invalid;
        const int intermediate = QValidator::Intermediate;
        const int acceptable = QValidator::Acceptable;
        QTest::newRow("empty") << 0u << max << "" << intermediate;
        QTest::newRow("letters after digits") << 0u << max << "12a" << invalid;
        QTest::newRow("negative") << 0u << max << "-1" << invalid;
        // Texts whose value is past 4294967295 are Invalid, while an out-of-range value that still
        // fits in 32 bits, as in the "above top" row, is only Intermediate.
        QTest::newRow("one past 32 bits") << 0u << max << "4294967296" << invalid;
        QTest::newRow("far past 64 bits") << 0u << max << "123456789012345678901234567890" << invalid;
        QTest::newRow("sign") << 0u << max << "+5" << invalid;
        QTest::newRow("blank") << 0u << max << " 5" << invalid;
        // With bottom 10 and top 20, both 5 and 25 give Intermediate, while 10 and 20 themselves
        // are Acceptable, so both bounds are inclusive.
        QTest::newRow("below bottom") << 10u << 20u << "5" << intermediate;
        QTest::newRow("inside") << 10u << 20u << "15" << acceptable;
        QTest::newRow("above top") << 10u << 20u << "25" << intermediate;
        QTest::newRow("bottom itself") << 10u << 20u << "10" << acceptable;
        QTest::newRow("top itself") << 10u << 20u << "20" << acceptable;
        QTest::newRow("defaults, zero") << 0u << max << "0" << acceptable;
        QTest::newRow("defaults, largest") << 0u << max << "4294967295" << acceptable;
        // Leading zeros are accepted: "0042" reads as 42 and is Acceptable.
        QTest::newRow("leading zeros") << 0u << max << "0042" << acceptable;
    }

    void validate() {
        QFETCH(uint, bottom);
        QFETCH(uint, top);
        QFETCH(QString, input);
        QFETCH(int, state);
        UIntValidator validator;
        validator.setBottom(bottom);
        validator.setTop(top);
        // pos starts at a nonzero value so that the check after validate can tell whether the
        // validator moved the cursor.
        int pos = 1;
        // validate takes the text by non-const reference, so a copy is kept to prove that it was
        // not rewritten.
        const QString before = input;
        QCOMPARE(static_cast<int>(validator.validate(input, pos)), state);
        QCOMPARE(pos, 1);
        QCOMPARE(input, before);
    }

    void defaultsSpanTheUnsigned32BitRange() {
        const UIntValidator validator;
        QCOMPARE(validator.bottom(), 0u);
        QCOMPARE(validator.top(), 4294967295u);
    }

    void settingAnEqualValueEmitsNothing() {
        UIntValidator validator;
        QSignalSpy topChanged(&validator, &UIntValidator::topChanged);
        QSignalSpy bottomChanged(&validator, &UIntValidator::bottomChanged);
        QSignalSpy changed(&validator, &QValidator::changed);
        // Writing back the values a new validator already holds must emit nothing, neither the
        // property signals nor QValidator::changed.
        validator.setTop(validator.top());
        validator.setBottom(validator.bottom());
        QCOMPARE(topChanged.count(), 0);
        QCOMPARE(bottomChanged.count(), 0);
        QCOMPARE(changed.count(), 0);

        validator.setTop(20);
        QCOMPARE(topChanged.count(), 1);
        // The first argument of the topChanged emission carries the new top, 20.
        QCOMPARE(topChanged.at(0).at(0).toUInt(), 20u);
        QCOMPARE(changed.count(), 1);
        validator.setBottom(10);
        QCOMPARE(bottomChanged.count(), 1);
        QCOMPARE(changed.count(), 2);
    }
};

LUMORA_QTEST_MAIN(UIntValidatorTest)
#include "UIntValidatorTest.moc"
