import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "ErrorTexts"

    // The error-phrase table in normal form with the key of each phrase.
    readonly property var phrases: [["user does not exist", "error_user_not_found"], ["user not found", "error_user_not_found"], ["user not exist", "error_user_not_found"], ["user does not found", "error_user_not_found"], ["invalid email or password", "error_invalid_credentials"], ["invalid credentials", "error_invalid_credentials"], ["user password error", "error_invalid_credentials"], ["password error", "error_invalid_credentials"], ["wrong password", "error_invalid_credentials"], ["incorrect password", "error_invalid_credentials"], ["email or password error", "error_invalid_credentials"], ["account or password error", "error_invalid_credentials"], ["username or password error", "error_invalid_credentials"], ["user email error", "error_invalid_credentials"], ["email is a required field", "error_email_required"], ["password is a required field", "error_password_required"], ["code is a required field", "error_code_required"], ["invalid code", "error_invalid_code"], ["invalid verification code", "error_invalid_code"], ["verification code is invalid", "error_invalid_code"], ["verification code expired", "error_code_expired"], ["code expired", "error_code_expired"], ["email already exists", "error_email_taken"], ["email already registered", "error_email_taken"], ["user already exists", "error_email_taken"], ["failed to send code", "error_send_code_failed"], ["failed to send verification code", "error_send_code_failed"], ["failed to reset password", "error_reset_password_failed"], ["login failed", "error_login_failed"], ["registration failed", "error_register_failed"], ["authentication required", "error_auth_required"], ["not logged in", "error_auth_required"], ["authentication expired, please log in again", "error_auth_expired"], ["connection timed out", "error_timeout"], ["unable to connect to server", "error_connection"], ["server error, please try again later", "error_server"], ["secure connection refused. please check your computer's date and time", "error_clock"], ["too many requests", "error_rate_limited"], ["failed to fetch current subscriptions", "error_fetch_failed"], ["failed to fetch site config", "error_fetch_failed"], ["failed to fetch subscriptions", "error_fetch_failed"], ["failed to fetch payment methods", "error_fetch_failed"], ["failed to fetch ticket detail", "error_fetch_failed"], ["failed to fetch subscription config", "error_fetch_failed"], ["failed to calculate order", "error_order_failed"], ["failed to create order", "error_order_failed"], ["failed to checkout", "error_order_failed"], ["missing order number", "error_order_failed"], ["no checkout url in response", "error_checkout_url_missing"], ["failed to create ticket", "error_ticket_failed"], ["failed to create reply", "error_ticket_failed"], ["failed to close ticket", "error_ticket_failed"], ["app update url is unavailable", "error_update_url_unavailable"], ["feature not enabled", "free_plan_claim_unavailable"], ["invalid access", "error_auth_expired"], ["请先登录", "error_auth_expired"], ["请先登陆", "error_auth_expired"], ["coupon does not exist", "coupon_invalid"], ["coupon not found", "coupon_invalid"], ["invalid coupon", "coupon_invalid"], ["balance payment method is unavailable", "balance_payment_unavailable"], ["success", "error_unknown"]]

    // The handlers' own failure texts, as they hand them over.
    readonly property var fixedTexts: [["Login failed.", "error_login_failed"], ["Invalid email or password", "error_invalid_credentials"], ["Failed to send code", "error_send_code_failed"], ["Invalid code", "error_invalid_code"], ["Registration failed", "error_register_failed"], ["Failed to reset password", "error_reset_password_failed"], ["Authentication expired, please log in again", "error_auth_expired"], ["Connection timed out", "error_timeout"], ["Unable to connect to server", "error_connection"], ["Server error, please try again later", "error_server"], ["Secure connection refused. Please check your computer's date and time", "error_clock"], ["Not logged in", "error_auth_required"], ["Failed to fetch subscriptions", "error_fetch_failed"], ["Failed to fetch subscription config", "error_fetch_failed"], ["Failed to fetch site config", "error_fetch_failed"], ["Failed to fetch payment methods", "error_fetch_failed"], ["Failed to fetch current subscriptions", "error_fetch_failed"], ["Failed to fetch ticket detail", "error_fetch_failed"], ["Failed to calculate order", "error_order_failed"], ["Failed to create order", "error_order_failed"], ["Failed to checkout", "error_order_failed"], ["Missing order number", "error_order_failed"], ["No checkout URL in response", "error_checkout_url_missing"], ["App update URL is unavailable", "error_update_url_unavailable"], ["Balance payment method is unavailable", "balance_payment_unavailable"], ["Failed to create ticket", "error_ticket_failed"], ["Failed to create reply", "error_ticket_failed"], ["Failed to close ticket", "error_ticket_failed"], ["Failed to claim free plan", ""], ["Failed to fetch order status", ""], ["Failed to fetch tickets", ""], ["Failed to fetch announcements", ""]]

    readonly property var whiteSpace: ["\t", "\n", "\v", "\f", "\r", " ", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"]

    function init() {
        Translations.setLanguagePreference("en");
    }

    function test_phrase_data() {
        const variants = [
            {
                tag: "as listed",
                make: phrase => phrase
            },
            {
                tag: "capitals and full stop",
                make: phrase => phrase.toUpperCase() + "."
            },
            {
                tag: "spacing",
                make: phrase => "  " + phrase.split(" ").join(" \t  ") + " \n"
            },
            {
                tag: "wide spaces and two exclamation marks",
                make: phrase => "\u3000" + phrase.split(" ").join("\u00a0\u2003") + " !!"
            },
            {
                tag: "ideographic full stop",
                make: phrase => phrase + "\u3002"
            },
            {
                tag: "mixed end punctuation",
                make: phrase => phrase + "?: ;"
            },
            {
                tag: "full-width end punctuation",
                make: phrase => phrase + " \uff01\uff1f\uff1b\uff1a"
            }
        ];
        const rows = [];
        testCase.phrases.forEach(([phrase, key], index) => {
            for (const variant of variants)
                rows.push({
                    tag: "row " + (index + 1) + ", " + variant.tag,
                    raw: variant.make(phrase),
                    key: key
                });
        });
        return rows;
    }

    function test_phrase(data) {
        compare(Translations.errorKey(data.raw), data.key);
        compare(Translations.translateError(data.raw), Translations.en[data.key]);
    }

    function test_fixedText_data() {
        return testCase.fixedTexts.map(([text, key]) => ({
                    tag: text,
                    text: text,
                    key: key
                }));
    }

    function test_fixedText(data) {
        compare(Translations.errorKey(data.text), data.key);
        Translations.setLanguagePreference("zh-Hant");
        compare(Translations.translateError(data.text), data.key === "" ? data.text : Translations.zhHant[data.key]);
    }

    function test_whiteSpace_data() {
        return testCase.whiteSpace.map(space => ({
                    tag: "U+" + space.charCodeAt(0).toString(16).padStart(4, "0"),
                    raw: space + "Login" + space + space + "failed" + space + "." + space
                }));
    }

    function test_whiteSpace(data) {
        compare(Translations.normalizedErrorPhrase(data.raw), "login failed");
        compare(Translations.errorKey(data.raw), "error_login_failed");
    }

    // Characters outside the white-space list stay, so the text is no longer a known phrase.
    function test_notWhiteSpace_data() {
        return [
            {
                tag: "next line U+0085",
                character: "\u0085"
            },
            {
                tag: "zero width space U+200B",
                character: "\u200b"
            },
            {
                tag: "mongolian vowel separator U+180E",
                character: "\u180e"
            }
        ];
    }

    function test_notWhiteSpace(data) {
        for (const raw of [data.character + "Login failed", "Login failed" + data.character, "Login" + data.character + "failed"]) {
            compare(Translations.errorKey(raw), "");
            compare(Translations.translateError(raw), raw);
        }
    }

    function test_missingOrEmpty_data() {
        return [
            {
                tag: "undefined",
                raw: undefined
            },
            {
                tag: "null",
                raw: null
            },
            {
                tag: "empty text",
                raw: ""
            },
            {
                tag: "number 0",
                raw: 0
            },
            {
                tag: "false",
                raw: false
            }
        ];
    }

    function test_missingOrEmpty(data) {
        compare(Translations.errorKey(data.raw), "error_unknown");
        compare(Translations.translateError(data.raw), "Something went wrong. Please try again.");
        Translations.setLanguagePreference("zh");
        compare(Translations.translateError(data.raw), "出现未知错误，请重试。");
        Translations.setLanguagePreference("zh-Hant");
        compare(Translations.translateError(data.raw), "出現未知錯誤，請重試。");
    }

    function test_unknownReturnedUnchanged_data() {
        return [
            {
                tag: "spaces only",
                raw: "   "
            },
            {
                tag: "tab and line feed",
                raw: "\t\n"
            },
            {
                tag: "comma instead of full stop",
                raw: "Login failed,"
            },
            {
                tag: "ellipsis instead of full stop",
                raw: "Login failed\u2026"
            },
            {
                tag: "ideographic comma",
                raw: "Login failed\u3001"
            },
            {
                tag: "closing bracket",
                raw: "(Login failed)"
            },
            {
                tag: "leading punctuation",
                raw: ".Login failed"
            },
            {
                tag: "colon and more words",
                raw: "Login failed: account locked"
            },
            {
                tag: "server error without comma",
                raw: "Server error please try again later"
            },
            {
                tag: "prefix of a phrase",
                raw: "Login"
            },
            {
                tag: "longer text holding a phrase",
                raw: "Remote said: login failed"
            },
            {
                tag: "full stops only",
                raw: "..."
            },
            {
                tag: "number",
                raw: 404
            },
            {
                tag: "surrounding spaces kept",
                raw: "  Failed to fetch tickets \n"
            },
            {
                tag: "constructor",
                raw: "constructor"
            },
            {
                tag: "__proto__",
                raw: "__proto__"
            },
            {
                tag: "toString",
                raw: "toString"
            },
            {
                tag: "hasOwnProperty",
                raw: "hasOwnProperty"
            },
            {
                tag: "valueOf in capitals",
                raw: "VALUEOF."
            },
            {
                tag: "__defineGetter__",
                raw: "__defineGetter__"
            }
        ];
    }

    function test_unknownReturnedUnchanged(data) {
        compare(Translations.errorKey(data.raw), "");
        for (const language of ["en", "zh", "zh-Hant"]) {
            Translations.setLanguagePreference(language);
            const shown = Translations.translateError(data.raw);
            verify(shown === data.raw, language + ": " + JSON.stringify(shown));
        }
    }

    function test_normalForm_data() {
        return [
            {
                tag: "number",
                raw: 404,
                normal: "404"
            },
            {
                tag: "exclamation then space",
                raw: "Login failed. !",
                normal: "login failed"
            },
            {
                tag: "inner punctuation stays",
                raw: "Server error, please try again later!",
                normal: "server error, please try again later"
            },
            {
                tag: "punctuation only",
                raw: " .!?;: \u3002 ",
                normal: ""
            },
            {
                tag: "white space only",
                raw: "\u3000\ufeff\u00a0",
                normal: ""
            }
        ];
    }

    function test_normalForm(data) {
        compare(Translations.normalizedErrorPhrase(data.raw), data.normal);
    }

    function test_translatedInEachLanguage_data() {
        return [
            {
                tag: "expired en",
                language: "en",
                raw: "Authentication expired, please log in again",
                shown: "Your sign-in could not be renewed just now. Check your network connection and try again."
            },
            {
                tag: "expired zh",
                language: "zh",
                raw: "Authentication expired, please log in again",
                shown: "你的登录暂时无法续期。请检查网络连接后重试。"
            },
            {
                tag: "expired zh-Hant",
                language: "zh-Hant",
                raw: "Authentication expired, please log in again",
                shown: "你的登入暫時無法續期。請檢查網路連線後重試。"
            },
            {
                tag: "backend login request zh",
                language: "zh",
                raw: "请先登陆！",
                shown: "你的登录暂时无法续期。请检查网络连接后重试。"
            },
            {
                tag: "coupon zh-Hant",
                language: "zh-Hant",
                raw: "Coupon not found.",
                shown: "優惠碼錯誤"
            },
            {
                tag: "balance zh",
                language: "zh",
                raw: "BALANCE PAYMENT METHOD IS UNAVAILABLE",
                shown: "积分兑换暂时不可用。"
            },
            {
                tag: "feature en",
                language: "en",
                raw: "Feature Not Enabled.",
                shown: "Free plan time can only be claimed when you do not have an active plan."
            },
            {
                tag: "success zh-Hant",
                language: "zh-Hant",
                raw: "Success!",
                shown: "出現未知錯誤，請重試。"
            }
        ];
    }

    function test_translatedInEachLanguage(data) {
        Translations.setLanguagePreference(data.language);
        compare(Translations.translateError(data.raw), data.shown);
    }
}
