// The demonstration quiz of the package, as a student takes it: every answer its
// definition lists is accepted when typed as written or in other letter case, the
// question after P= ignores punctuation while showing its first answer with its dots,
// and a few answers a student is likely to type are judged as the definition's
// comments promise.
#include <cctype>
#include <string>
#include <vector>

#include "tests/shell/run_fixture.h"

namespace {

using namespace runtest;

struct DemoQuestion {
    std::string first_line;             // the question's first text line
    std::vector<std::string> answers;   // the lines of its A= block as written
    bool ignores_punctuation = false;   // a P= came before it
};

bool is_directive(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || at + 1 >= line.size() || line[at + 1] != '=') return false;
    return std::isalpha(static_cast<unsigned char>(line[at])) &&
           line.find_first_not_of(" \t", at + 2) == std::string::npos;
}

char directive_letter(const std::string& line) {
    return char(std::toupper(static_cast<unsigned char>(line[line.find_first_not_of(" \t")])));
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The questions of the definition in order: their first line and the lines of their
// answer lists (the demonstration uses no macros in answers and no I= character).
std::vector<DemoQuestion> read_demo_questions(const std::string& text) {
    std::vector<DemoQuestion> questions;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    bool pending_p = false;
    enum { OTHER, TEXT, ANSWERS } block = OTHER;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (is_directive(line)) {
            char d = directive_letter(line);
            block = OTHER;
            if (d == 'P') pending_p = true;
            if (d == 'Q') {
                questions.push_back(DemoQuestion{});
                questions.back().ignores_punctuation = pending_p;
                pending_p = false;
                block = TEXT;
            }
            if (d == 'A') block = ANSWERS;
            // Directives with an argument line: the next line is not block text.
            if (std::string("FILMNTWX").find(d) != std::string::npos) ++i;
            continue;
        }
        if (block == TEXT && questions.back().first_line.empty() && !is_blank(line))
            questions.back().first_line = line;
        if (block == ANSWERS) {
            if (is_blank(line)) block = OTHER;
            else questions.back().answers.push_back(line);
        }
    }
    return questions;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class DemoQuiz : public QuizScreen {
protected:
    std::string definition;
    std::vector<DemoQuestion> questions;

    void SetUp() override {
        QuizScreen::SetUp();
        definition = read_file(std::string(NORV_SOURCE_DIR) + "/package/DEMO1.DEF");
        ASSERT_FALSE(definition.empty()) << "package/DEMO1.DEF is read";
        questions = read_demo_questions(definition);
        // View All: a question answered right is offered again, so every accepted answer
        // of a question can be tried in turn.
        set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
        // Compiled as Compile Quiz does it (main window interior 78 x 16), without a
        // single error or warning.
        write_file(path("DEMO1.DEF"), definition);
        CompileContext context;
        context.batch = true;
        context.height = 16;
        context.random = fixed_random;
        std::vector<std::string> reported;
        context.collect = [](void* user, const CompileMessage& m) {
            static_cast<std::vector<std::string>*>(user)->push_back(
                "line " + std::to_string(m.line) + ": " + m.text);
        };
        context.collect_user = &reported;
        ASSERT_TRUE(compile_definition(path("DEMO1.DEF").c_str(), context));
        EXPECT_TRUE(reported.empty()) << reported.front();
        type("Demo Student");
        keys({KC_ENTER});
        ASSERT_TRUE(start_quiz(path("DEMO1").c_str(), ".NV", true));
        ASSERT_EQ(question_count(), int(questions.size()));
    }

    int question_number(const std::string& first_line) const {
        for (size_t q = 0; q < questions.size(); ++q)
            if (questions[q].first_line == first_line) return int(q);
        return -1;
    }

    // Answers question q with the entry; true when it was judged correct.
    bool judged_correct(int q, const std::string& entry) {
        quiz_run.current = int16_t(q);
        EXPECT_EQ(answer(entry), KC_ENTER);
        EXPECT_EQ(question_on_screen(), questions[size_t(q)].first_line);
        return bitset_test(quiz_run.correct_set, q) != 0;
    }
};

TEST_F(DemoQuiz, EveryListedAnswerIsAccepted) {
    probe_waits();   // a wrong answer's box would wait for a key
    int tried = 0;
    for (size_t q = 0; q < questions.size(); ++q) {
        const DemoQuestion& question = questions[q];
        SCOPED_TRACE("question " + std::to_string(q + 1) + ": " + question.first_line);
        EXPECT_FALSE(question.answers.empty());
        EXPECT_EQ(retains_punctuation(int(q)), !question.ignores_punctuation);
        for (const std::string& accepted : question.answers) {
            for (const std::string& entry : {accepted, lower(accepted), "  " + accepted + " "}) {
                EXPECT_TRUE(judged_correct(int(q), entry)) << "entry '" << entry << "'";
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, int(questions.size()) * 3);
    EXPECT_TRUE(waits.empty()) << "no answer was taken for wrong";
    EXPECT_EQ(bitset_count(quiz_run.correct_set), int(questions.size()));
    EXPECT_EQ(quiz_run.points_awarded, total_weight());
}

// What a student may type, against what the definition's comments and hints say.
TEST_F(DemoQuiz, TypicalEntriesAreJudgedAsTheDefinitionSays) {
    struct Case {
        const char* question;
        const char* entry;
        bool correct;
    } cases[] = {
        // P=: dots and other punctuation in the answer do not matter.
        {"Which country was the first to land people on the Moon?", "U.S.A.", true},
        {"Which country was the first to land people on the Moon?", "u.s.a", true},
        {"Which country was the first to land people on the Moon?", "USA!", true},
        {"Which country was the first to land people on the Moon?", "the U.S.", false},
        // Questions without P= keep punctuation: a number with a thousands comma is
        // listed as written.
        {"How many minutes are there in a full day?", "1,440", true},
        {"How many minutes are there in a full day?", "1440.", false},
        {"How many legs does a spider have?", "EIGHT", true},
        {"How many legs does a spider have?", "six", false},
        {"What is the freezing point of water on the Fahrenheit scale?", "32 F", true},
        {"What is the freezing point of water on the Fahrenheit scale?", "0", false},
        {"Which is the only mammal that can truly fly?", "a bat", true},
        {"What is the longest river in Africa?", "the Nile river", true},
        {"Who wrote the play \"Romeo and Juliet\"?", "shakespeare", true},
        {"What is the capital city of Australia?", "Sydney", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.question) + " entry '" + c.entry + "'");
        int q = question_number(c.question);
        ASSERT_GE(q, 0) << "the question is in the demonstration";
        // A wrong answer shows the box (which reads no key here) and closes the
        // question, so each question's wrong entry comes last.
        EXPECT_EQ(judged_correct(q, c.entry), c.correct);
    }
}

TEST_F(DemoQuiz, TheQuestionWithoutPunctuationShowsItsFirstAnswerWithItsDots) {
    int q = question_number("Which country was the first to land people on the Moon?");
    ASSERT_GE(q, 0);
    probe_waits();
    quiz_run.current = int16_t(q);
    EXPECT_EQ(answer("Soviet Union"), KC_ENTER);
    ASSERT_FALSE(waits.empty());
    const Snapshot& box = waits.back();
    EXPECT_TRUE(shows(box, "Incorrect. The correct answer is")) << dump(box);
    EXPECT_TRUE(shows(box, " U.S.A. ")) << dump(box);
    EXPECT_TRUE(bitset_test(quiz_run.closed_set, q));
}

}  // namespace
