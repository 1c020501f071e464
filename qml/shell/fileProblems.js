.pragma library

// The file-problem notice's text: each problem named, with what it stops and its fix. The keys
// follow the problem's kind, a link's or an unusable place's reason and what the problem stops,
// in snake case ("notAFolder": "file_problem_not_a_folder"); t translates a key.

function snake(name) {
    return name.replace(/[A-Z]/g, letter => "_" + letter.toLowerCase());
}

function noticeText(problems, t) {
    const paragraphs = [];
    for (const problem of problems) {
        const linked = problem.kind === "linkUnusable";
        let key = "file_problem_" + snake(problem.kind);
        if (problem.kind === "leftoversLocked" && problem.owner === "")
            key += "_unknown";
        if (linked)
            key = "file_problem_link_" + snake(problem.reason ?? "notAFile");
        // A place that cannot be used, by its reason: read-only, not a file, immutable, or no
        // access.
        const unusable = problem.kind === "cannotUse";
        if (unusable && ["readOnly", "notAFile", "immutable"].includes(problem.reason))
            key = "file_problem_" + snake(problem.reason);
        // A link's text names its target (%2) and owner (%3); the others' %2 is the owner.
        const values = {
            "%1": problem.path,
            "%2": linked ? (problem.target ?? "") : problem.owner,
            "%3": problem.owner
        };
        let text = t(key).replace(/%[123]/g, mark => values[mark]);
        if (problem.stops)
            text += " " + t("file_problem_stops_" + snake(problem.stops));
        if (problem.noFix === true)
            text += " " + t("file_problem_no_fix");
        if ((unusable && problem.reason === "readOnly") || problem.noFix === true)
            text += " " + t("file_problem_read_only_advice");
        if (problem.command !== "")
            text += "\n" + t("file_problem_fix") + "\n" + problem.command;
        paragraphs.push(text);
    }
    return paragraphs.join("\n\n");
}
