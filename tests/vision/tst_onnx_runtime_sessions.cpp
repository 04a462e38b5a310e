// The inference-session plugin on ONNX Runtime, with models that the test writes.

#include "core/errors.h"
#include "support/onnx_model_writer.h"
#include "vision/onnx_runtime_sessions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class OnnxRuntimeSessionsTest : public QObject {
    Q_OBJECT

private slots:
    void runsAModelByItsNames();
    void reportsBadInputs();
    void feedsIntegerInputsAsIntegers();
    void reportsMissingAndDamagedFiles();

private:
    QString writeAddModel();
    QTemporaryDir m_dir;
};

QString OnnxRuntimeSessionsTest::writeAddModel()
{
    // z = x * 2 + y, and w = x: two outputs in the model's order.
    OnnxModelWriter writer;
    writer.input("x", {1, 3});
    writer.input("y", {1, 3});
    writer.floatInitializer("two", {1}, {2.0f});
    writer.node("Mul", {"x", "two"}, {"doubled"});
    writer.node("Add", {"doubled", "y"}, {"z"});
    writer.node("Identity", {"x"}, {"w"});
    writer.output("z", {1, 3});
    writer.output("w", {1, 3});
    const QString path = m_dir.filePath(QStringLiteral("add.onnx"));
    if (!writer.save(path))
        qFatal("cannot write the model");
    return path;
}

void OnnxRuntimeSessionsTest::runsAModelByItsNames()
{
    OnnxRuntimeSessions sessions;
    QVERIFY(sessions.isAvailable());
    QCOMPARE(OnnxRuntimeSessions::runtimeVersion(), QStringLiteral("1.29.0"));
    auto session = sessions.openSession(writeAddModel());
    QCOMPARE(session->inputNames(), (std::vector<std::string>{"x", "y"}));
    QCOMPARE(session->outputNames(), (std::vector<std::string>{"z", "w"}));
    const auto outputs = session->run({{"x", {{1, 3}, {1, 2, 3}}}, {"y", {{1, 3}, {10, 20, 30}}}});
    QCOMPARE(outputs.at("z").values, (std::vector<float>{12, 24, 36}));
    QCOMPARE(outputs.at("z").shape, (std::vector<int64_t>{1, 3}));
    QCOMPARE(outputs.at("w").values, (std::vector<float>{1, 2, 3}));
    // The session is reused: a second run with other values.
    QCOMPARE(session->run({{"x", {{1, 3}, {0, 0, 1}}}, {"y", {{1, 3}, {0, 0, 0}}}}).at("z").values,
             (std::vector<float>{0, 0, 2}));
}

void OnnxRuntimeSessionsTest::reportsBadInputs()
{
    OnnxRuntimeSessions sessions;
    auto session = sessions.openSession(writeAddModel(), InferenceSessionOptions{1});
    // Values that do not fill the shape are refused before the runtime sees them.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, session->run({{"x", {{1, 3}, {1, 2}}}, {"y", {{1, 3}, {1, 2, 3}}}}));
    // A missing input and a wrong shape are the runtime's errors, as state errors.
    QVERIFY_THROWS_EXCEPTION(StateError, session->run({{"x", {{1, 3}, {1, 2, 3}}}}));
    QVERIFY_THROWS_EXCEPTION(StateError, session->run({{"x", {{3, 1}, {1, 2, 3}}}, {"y", {{1, 3}, {1, 2, 3}}}}));
}

void OnnxRuntimeSessionsTest::feedsIntegerInputsAsIntegers()
{
    // ids (int64, as text encoders take them) -> Cast to float -> times two.
    OnnxModelWriter writer;
    writer.int64Input("ids", {1, 4});
    writer.floatInitializer("two", {1}, {2.0f});
    writer.node("Cast", {"ids"}, {"asFloat"}, {{"to", 1}});
    writer.node("Mul", {"asFloat", "two"}, {"out"});
    writer.output("out", {1, 4});
    const QString path = m_dir.filePath(QStringLiteral("ids.onnx"));
    QVERIFY(writer.save(path));
    OnnxRuntimeSessions sessions;
    auto session = sessions.openSession(path);
    QCOMPARE(session->run({{"ids", {{1, 4}, {49406, 320, 1929, 49407}}}}).at("out").values,
             (std::vector<float>{98812, 640, 3858, 98814}));
    // A value that is not a whole number cannot be an id.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, session->run({{"ids", {{1, 4}, {1.5f, 0, 0, 0}}}}));
}

void OnnxRuntimeSessionsTest::reportsMissingAndDamagedFiles()
{
    OnnxRuntimeSessions sessions;
    const QString missing = m_dir.filePath(QStringLiteral("missing.onnx"));
    try {
        sessions.openSession(missing);
        QFAIL("expected an error");
    } catch (const StateError &error) {
        QCOMPARE(errorText(error), QStringLiteral("The model file %1 does not exist.").arg(missing));
    }
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.onnx"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a model");
    file.close();
    try {
        sessions.openSession(damaged);
        QFAIL("expected an error");
    } catch (const StateError &error) {
        QVERIFY2(errorText(error).startsWith(QStringLiteral("The model file %1 could not be loaded: ").arg(damaged)),
                 qPrintable(errorText(error)));
    }
}

QTEST_GUILESS_MAIN(OnnxRuntimeSessionsTest)
#include "tst_onnx_runtime_sessions.moc"
