import QtQuick
import QtTest
import appclient

// The typed stand-ins for JavaScript's string built-ins give what the built-ins give.
TestCase {
    name: "TextRules"

    function test_trimmed_data() {
        return [
            {
                tag: "empty",
                text: ""
            },
            {
                tag: "only spaces",
                text: "   "
            },
            {
                tag: "inner spaces kept",
                text: "  a  b  "
            },
            {
                tag: "tabs and line ends",
                text: "\t\r\n a \n\v\f"
            },
            {
                tag: "no-break and ideographic spaces",
                text: "\u00a0\u3000a\u2003"
            },
            {
                tag: "byte order mark and separators",
                text: "\ufeff\u2028a\u2029"
            },
            {
                tag: "next line",
                text: "\u0085a\u0085"
            },
            {
                tag: "zero-width space is not white space",
                text: "\u200ba\u200b"
            },
        ];
    }

    function test_trimmed(data) {
        compare(TextRules.trimmed(data.text), data.text.trim());
        compare(TextRules.hasText(data.text), data.text.trim().length > 0);
    }

    function test_lower_data() {
        return [
            {
                tag: "ascii",
                text: "User@Example.COM"
            },
            {
                tag: "accented and greek",
                text: "ÉCOLE ΣΟΦΙΑ"
            },
            {
                tag: "cjk unchanged",
                text: "用户@例子.com"
            },
        ];
    }

    function test_lower(data) {
        compare(TextRules.lower(data.text), data.text.toLowerCase());
    }

    function test_containsIgnoringCase_data() {
        return [
            {
                tag: "lower case",
                text: "invalid coupon",
                found: true
            },
            {
                tag: "upper case",
                text: "Coupon EXPIRED",
                found: true
            },
            {
                tag: "absent",
                text: "Network error",
                found: false
            },
            {
                tag: "empty",
                text: "",
                found: false
            },
        ];
    }

    function test_containsIgnoringCase(data) {
        compare(TextRules.containsIgnoringCase(data.text, "coupon"), data.found);
    }
}
