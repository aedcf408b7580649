"""Every sentence of the pages, worded from the trace's structure.

Who wrote a line, for which object, on which occasion; what an object is;
what happened in an event that wrote nothing. The words come from one table
per language (EN and JA below, the Japanese terms in TERMS); a sentence is assembled from the trace's fields
(role, occasion, effect, parent, via), never from the program's source text.
A second language is a second table with the same keys, passed to
Explainer(trace, words=...).

A template names its values in braces. A value is HTML (a name in <code>,
a number); a template whose value is missing (a null in the trace) gives way
to the next one tried, so that the page says less rather than guess.
"""

import functools
import html
import json
import re
import string

from cxx_names import FunctionName
from pages.memory_view import cell_name

EN = {
    "main": "main",   # main as prose names it
    "role": {
        "local": "local of {function}",
        "parameter": "parameter of {function}",
        "global": "global",
        "static_local": "static local of {function}",
        "static_member": "static data member",
        "member": "member {member} of {whole}",
        "member.bare": "a member",
        "element": "element {index} of {whole}",
        "element.key": "the element of {whole} with key {index}",
        "element.bare": "an array element",
        "base": "the {class} part of {whole}",
        "pointee": "the object {pointer} points to",
        "pointee.bare": "an object reached through a pointer",
        "heap": "the object on the heap that {pointer} points to",
        "heap.element": "element {index} of the array on the heap whose first element {pointer} points to",
        "heap.bare": "an object on the heap",
        "temporary": "temporary returned by {function}",
        "temporary.bare": "a temporary",
        "extended": "temporary of {function} bound to a reference, which extends its life",
        "exception": "an exception object",
    },
    # What an event did, by its kind (and move): the verb, the noun, the special member.
    "act": {"constructor": "constructed", "copy_constructor": "copied", "move_constructor": "moved",
            "destructor": "destroyed", "assignment": "assigned", "move_assignment": "move-assigned"},
    "act_noun": {"constructor": "construction", "copy_constructor": "copy", "move_constructor": "move",
                 "destructor": "destruction", "assignment": "assignment", "move_assignment": "move assignment"},
    "member_noun": {"constructor": "constructor", "copy_constructor": "copy constructor",
                    "move_constructor": "move constructor", "destructor": "destructor",
                    "assignment": "assignment operator", "move_assignment": "move assignment operator"},
    "from": " from {source}",
    "object": "{name}, {role}",
    "renamed": "{name}, the {class} first named {first}",
    "made_by_new": "the object {expression} makes at line {line}",
    "effect_wrap": ": {effect}",
    "space": " ",
    "cell": "{act}{from}{by}{occasion}{parts}{effect}",
    "by": " by {function}",
    "by.trivial": " by {function}, where no code runs",
    "by.member_copy": " with {function}, which is trivial",
    "space.after_by": ", ",   # between "by F, where no code runs" and the occasion
    # the effects that "by.trivial" says whole, and those it says a part of (their ".after_by" words)
    "said_by": ["no_code"],
    # the parts an object's own construction or destruction holds: built before it is complete, ended after it
    "parts": {"construction": ", {parts} built first", "destruction": ", {parts} destroyed afterwards",
              "base": "its {class} part", "member": "its member {member}", "join": " and "},
    "generated": "the compiler-generated {function}",
    "generated_adjective": "compiler-generated ",
    "occasion": {
        "definition.before_main": "before {main} starts, at its definition (line {line})",
        "definition": "at its definition in {caller} (line {line})",
        "definition.static_local": "the first time control passes its definition in {caller} (line {line})",
        "definition.bare": "at its definition (line {line})",
        "argument": "for the call of {callee} at line {line}",
        "argument.bare": "for the call at line {line}",
        "return": "as the value {caller} returns (line {line})",
        "return.constructor": ", built by {caller} (line {line}) directly in the temporary it returns: copy elision, no copy",
        "return.bare": "as a function's value (line {line})",
        "copy_elision.local": ", built by {caller} (line {line}) as its local {local}, which is {name} itself: "
                              "copy elision, no copy, no assignment",
        "copy_elision": ", built by {caller} (line {line}) directly in {name}, the object its caller initialises: "
                        "copy elision, no copy, no assignment",
        "copy_elision.bare": ", built directly in {name} (line {line}): copy elision, no copy, no assignment",
        "temporary": "as a temporary in {caller} (line {line})",
        "temporary.bare": "as a temporary (line {line})",
        "new": "by {new} in {caller} (line {line})",
        "new.bare": "by {new} (line {line})",
        "owner.after_by.construction": ", called by {parent_function}, the {parent_generated}{parent_member} of "
                                       "{parent_object}, before that constructor's body runs",
        "owner.after_by.destruction": ", called by {parent_function}, the {parent_generated}{parent_member} of "
                                      "{parent_object}, after that destructor's body has run",
        "owner.after_by": ", called by {parent_function}, the {parent_generated}{parent_member} of {parent_object}",
        "owner": "within {parent_function}, the {parent_generated}{parent_member} of {parent_object}",
        "owner.bare": "as part of its owner",
        "assignment": "at the assignment in {caller} (line {line})",
        "assignment.bare": "at the assignment (line {line})",
        "scope_end": "at the closing brace of its block in {caller} (line {line})",
        "scope_end.bare": "at the closing brace of its block (line {line})",
        "return_end": "at the {return} statement in {caller} that leaves its block (line {line})",
        "return_end.bare": "at the {return} statement that leaves its block (line {line})",
        "call_end": "at the end of the full-expression that calls {callee} (line {line})",
        "call_end.bare": "at the end of the full-expression of its call (line {line})",
        "full_expression_end": "at the end of the full-expression at line {line}",
        "library": "inside {library}, which {caller} called at line {line}",
        "throw": "by the throw-expression in {caller} (line {line})",
        "throw.bare": "by a throw-expression (line {line})",
        "unwinding.handled": "while {exception} passes out of {caller} (line {line}) on its way to the handler "
                             "in {handler} at line {handler_line}",
        "unwinding": "while {exception} passes out of {caller} (line {line})",
        "unwinding.bare": "while an exception passes (line {line})",
        "unwinding_block.handled": "while {exception} leaves its block in {caller} (line {line}) for the handler "
                                   "at line {handler_line}",
        "unwinding_block": "while {exception} leaves its block in {caller} (line {line})",
        "unwinding_block.bare": "while an exception leaves its block (line {line})",
        "handler_end": "at the end of the handler that caught it, in {caller} (line {line})",
        "handler_end.bare": "at the end of the handler that caught it (line {line})",
        "library.bare": "inside a library function called at line {line}",
        "delete.undefined": "by {delete} in {caller} (line {line}) through a {static}, though the object is a "
                            "{dynamic} and the destructor of {base} is not {virtual}: undefined behaviour; only "
                            "this destructor runs, not {skipped}",
        "delete": "by {delete} in {caller} (line {line})",
        "delete.bare": "by {delete} (line {line})",
        "exit.called": "after {exit} was called at line {exit_line}, by the exit machinery",
        "exit": "after {main}, by the exit machinery",
        "exit.no_code": "after {main}, as the program ends",
        "owner.zero_filled": "before {main} starts, as part of {parent_object}",
        "owner.exit": "after {main}, as part of {parent_object}, as the program ends",
    },
    "effect": {
        "indeterminate": "no code runs, its members are indeterminate",
        "indeterminate.after_by": "its members are indeterminate",
        "zero_filled": "zero-filled, as an object of static storage is before any constructor runs; no code runs",
        "zero_filled.after_by": "zero-filled first, as an object of static storage is before any constructor runs",
        "no_code.destructor.exit": "nothing is registered to run at exit for it; its storage simply ends with the program",
        "aggregate": "aggregate initialisation, every member set from the braces",
        "value_initialised": "value-initialised from empty braces, so every member is set to zero",
        "aggregate_partial": "aggregate initialisation: the members the braces list are set from them, and each "
                             "member they leave out from its default member initialiser, or else value-initialised "
                             "(a number set to zero)",
        "member_copy": "no function is called; the compiler copies each member as it is",
        "no_code": "no code runs",
        "no_code.destructor": "no code runs at its end",
    },
    # A construction that an exception left: the object never exists, and is never destroyed.
    "threw": ", but not completed: its constructor threw ({exception}), so the object never existed and "
             "{destructor} never runs for it",
    "destructor_named": {"written": "its destructor {function} (line {line})", "written.bare": "its destructor {function}",
                         "implicit": "its compiler-generated destructor {function}", "bare": "its destructor"},
    "skipped_named": {"written": "{function} (line {line})", "written.bare": "{function}",
                      "implicit": "the compiler-generated {function}", "bare": "a destructor"},
    "skipped_join": " or ",
    "thrown_value": "the {type} thrown at line {line}",
    "rethrown_value": "the {type} thrown at line {line} and thrown again at line {again}",
    # Why an object is never destroyed, for the table of objects.
    "no_end": {
        "constructor_threw": "Never destroyed: its constructor threw at line {line}, so it never existed; "
                             "{destructor} never runs.",
        "deleted_through_base": "Never destroyed: {delete} at line {line} ran through a {static} whose destructor "
                                "is not {virtual} (undefined behaviour); {destructor} never runs.",
        "exit": "Never destroyed: {exit} at line {line} ends the program without destroying the objects of "
                "the calls it leaves; {destructor} never runs.",
        "quick_exit": "Never destroyed: {quick_exit} at line {line} ends the program without destroying any "
                      "object, not even those of static storage; {destructor} never runs.",
    },
    "via": {
        "this": " for {object}",
        "reference": ", where {parameter} refers to {object}",
        "reference.bare": ", where its reference parameter refers to {object}",
        "pointer": ", where {parameter} points to {object}",
        "pointer.bare": ", where its pointer parameter points to {object}",
        "object": " for {object}",
        "copy": ", where {parameter} is a copy of {object}",
        "move": ", where {parameter} is moved from {object}",
    },
    "phase": {"before_main": "before {main} started", "after_main": "after {main} returned",
              "after_exit": "after {exit} was called at line {line}"},
    "phase_tag": {"before_main": "before main()", "after_main": "after main()", "after_exit": "after {exit}"},
    "lifetimes": " · lifetimes",
    "line": {
        "written": "Written{phase} by {writer}{event}.",
        "writer": "{function} (line {line}){object}{dispatch}",
        "virtual": ", called virtually through {pointer}, a {type}, on an object whose dynamic type is {dynamic}",
        "virtual.bare": ", called virtually through a {type} on an object whose dynamic type is {dynamic}",
        "own_event": ", {act}{from}{occasion}{parts}{effect}",
        "own_event.owner": ", {act}{from} by it{occasion}{effect}",
        "during": ", during the {act_noun} of {object} by {function}{occasion}{effect}",
        "during.bare": ", during the {act_noun} of {object}{occasion}{effect}",
        "pieces": "Written{phase} in {count} pieces:",
        "piece": "{text} by {writer}{event}",
        "line_feed": "the line feed",
        "callers": "Called from {chain}.",
        "piece_callers": "; called from {chain}",
        "chain_join": ", called from ",
        "outside": "Written{phase} outside the program's own source.",
    },
    "event": "{subject}, {act}{from}{by}{occasion}{parts}{effect}.",
    "call": "{function} called by {caller} at line {line}{object}; it wrote no output.",
    "call.bare": "{function} called{object}; it wrote no output.",
    "alive": "still alive when the program ends",
    "run_notes": {"input": "The run's input", "undefined": "Undefined behaviour",
                  "both": "The run's input and undefined behaviour"},
    "folded": "The {rows} rows above come {times} more times here, each time reading the same ({folded} rows "
              "folded; the step bar replays each time's memory). Below, the last time.",
    "folded_lines": "Here, {times} more times the same as the {rows} above: {folded} folded, output lines "
                    "{first} to {last} among them. Below, the last time.",
    "input": {
        "given": "The program was given this standard input ({count} bytes): {text}",
        "none": "No standard input was given (the program read from /dev/null, which is empty).",
        "reads": "What each statement read from it:",
        "read": "{writer} read {text}",
        "read.bare": "Outside the program's own source, {text} was read",
        "end": "{writer} found the end of the input",
        "end.bare": "Outside the program's own source, the end of the input was found",
        "before": " (before output line {n})",
    },
    "undefined": {
        "tag": "undefined behaviour",
        "indeterminate": "Undefined behaviour: {writer} uses an indeterminate value (one that holds no value), "
                         "as valgrind's memcheck reports. What it prints is not fixed by the program.",
        "invalid": "Undefined behaviour: {writer} accesses memory that it may not, as valgrind's memcheck reports.",
        "unknown": "Undefined behaviour: valgrind's memcheck reports an error at {writer}.",
        "plain_differs": "Run on its own, without the tracer, the program printed other output than shown here.",
    },
    "lane": "{name}: {class}",
    "lane_title": "{name} ({class}, {role})",
    "captured_object": {"closure": "{variable} (captured by {closure})",
                        "lambda": "{variable} (captured by the lambda at line {line})"},
    "unnamed_object": {"made": "the {class} made at line {line}", "ended": "the {class} ended at line {line}",
                       "thrown": "the {class} thrown at line {line}", "bare": "a {class}"},
    "lane_repeat": " — {n} objects, one after another",
    "lanes_undrawn": "{n} more objects have no lane: at most {most} lanes are drawn; the table of objects "
                     "lists every object.",
    "lane_then": ", then {names}",
    "times": " ×{n}",
    "list_join": ", ",
    "title_join": "; ",
    "count": {"line": ("{n} line", "{n} lines"), "row": ("{n} row", "{n} rows"), "object": ("{n} object", "{n} objects"),
              "base": ("{n} base part", "{n} base parts"), "member": ("{n} member object", "{n} member objects")},
    "count_join": ", ",
    "count_parts": "{objects} (with {parts})",
    "count_parts_join": " and ",
    # Comparison pages (compare.py): two lessons, their sources and their runs side by side.
    "compare": {
        "title": "{a} vs {b}",
        "vs": "vs",
        "noun": {"constructor": ("{n} construction", "{n} constructions"),
                 "copy_constructor": ("{n} copy", "{n} copies"), "move_constructor": ("{n} move", "{n} moves"),
                 "assignment": ("{n} assignment", "{n} assignments"),
                 "move_assignment": ("{n} move assignment", "{n} move assignments"),
                 "destructor": ("{n} destruction", "{n} destructions")},
        "more": "{count} more",
        "fewer": "{count} fewer",
        "and": " and ",
        "comma": ", ",
        "counts": "{b} makes {changes} than {a}.",
        "both": "Both make {same}.",
        "both_all": "Both make the same events: {same}.",
        "none": "Neither run makes or ends an object of the program's own classes.",
        "only_events": "Only {name} has {events}.",
        "event_item": "the {act_noun} of {object}",
        "event_object": "{name} ({role}, an object of class {class})",
        "event_object.base": "{role}",
        "how": "In {b}, the {act_noun} of {b_object} is {b_how}; in {a}, that of {a_object} is {a_how}.",
        "how_more": ("1 more of their events runs differently: see the list below.",
                     "{n} more of their events run differently: see the list below."),
        "how_by": "by {function}",
        "how_releasing": "by {function}, which releases {released}",
        "released": ["no heap block", "one heap block", "{n} heap blocks"],
        "how_trivial": "by {function}, where no code runs",
        "how_effect": "without a call ({effect})",
        "how_copied": "with {function}, which is trivial: no function is called, and each member is copied as it is",
        "how_bare": "{effect}",
        "lines": "{a} writes {na}, {b} {nb}; {same} the same.",
        "lines_all": "Both write the same {n}.",
        "only_lines": "Only {name} writes {lines}.",
        "line_item": "line {n} ({text})",
        "line_item.empty": "line {n} (an empty line)",
        "changed_lines": "{a}'s {a_line} becomes {b_line} in {b}.",
        "changed_writer": "{a}'s {a_line} is written for {a_writer}; {b}'s {b_line}, the same text, for {b_writer}.",
        "memories": "Memory of both runs at the selected row",
        "nobody": "no function of the program",
        "more_items": "{n} more",
        "more_lines": "{n} more",
        "changed_more": "{said}, {more}.",
        "more_changed": "{n} more",
        "source": "In the source, {changes}.",
        "source_same": "The sources are the same.",
        "memory_shared": "In {name}, {names} point into one heap block (from line {line}); in {other} they never do.",
        "memory_dangling": "In {name}, {names} points to a released block (from line {line}); in {other} it never does.",
        "source_count": {"changed": ("{n} line differs", "{n} lines differ"),
                         "removed": ("{n} line of {a} is not in {b}", "{n} lines of {a} are not in {b}"),
                         "added": ("{n} line of {b} is not in {a}", "{n} lines of {b} are not in {a}")},
        "status": {"same": "the same in both", "changed": "differs", "a": "only in {a}", "b": "only in {b}"},
        "no_line": "no such line in {name}",
        "no_event": "no such event in {name}",
        "side_line": "{name}, line {n}:",
        "side_event": "{name}:",
        "headings": {"summary": "What changed", "source": "Source", "output": "Output",
                     "events": "Constructions, copies, assignments and destructions"},
        "select": "Select an output line or an event to see who wrote it in each program and light up "
                  "its lines in both sources.",
        "hint": "Click a row, or use ↑ ↓ Home End.",
        "hint_taps": "Tap a row to see who wrote it in each program.",
        "legend": {"a": "only in {a}", "b": "only in {b}", "changed": "changed (the differing characters marked)"},
        "links": "Compare with {links}",
        "index_heading": "Two lessons compared",
        "index_intro": "What changes in the code, and what changes in the run.",
        "back": "All programs",
        "tour": "tour",
        "present": "Presenter view",
        "glosses": "English glosses",
        "keys": "F: presenter view.",
    },
    # The memory panel (memory_view.py, assets/memory.js): what memory held after a row.
    "memory": {
        "heading": "Memory",
        "intro": "Select an output line or the row of an event to see what memory held after it.",
        "after_line": "after output line {n}",
        "after_event": "after this event",
        "after_call": "as this call begins",
        "after_fold": "after the last of the rows folded here",
        "empty": "Nothing of the program is alive in memory here.",
        "unknown": "The trace holds no values here.",
        "frame": "{function}",
        "statics": "static locals of {function}",
        "globals": "globals and static members",
        "heap": "heap",
        "indeterminate": "indeterminate",
        "indeterminate.title": "holds no value yet",
        "range": "{count} elements, no value",
        "null": "null",
        "null.text": "null pointer",
        "null.reference": "a null address: a reference of a correct program never holds one",
        "null.returned": "a null address: {function} returned a reference to its own local {local}, "
                         "which GCC replaces by a null address (undefined behaviour to use)",
        "points_to": "points to {target}",
        "refers_to": "refers to {target}",
        "dynamic": "dynamic type {type}",
        "elements": "size {count}",
        "no_elements": "no elements",
        "owners": "use_count {count}",
        "owners.title": "how many std::shared_ptr own the object now",
        "text": "points to the text {text}",
        "unnamed": "an address the trace does not name",
        "dangling": "dangling",
        "dangling.text": "dangling: {block} was released at line {line}",
        "dangling.bare": "dangling: {block} was released",
        "dangling.where": "{block}, released at line {line}",
        "block": "block {id}",
        "bytes": "{size} bytes",
        "allocated": "allocated at line {line}",
        "released": "released at line {line}",
        "released.bare": "released",
        "holds": "holds {name}",
        "shared": "pointed to by {names}",
        "changed": "changed",
        "new": "new",
        "as_text": "Memory as text",
        "columns": ["Where", "Name", "Type", "Value", "Since the previous row"],
        "since": "Since the moment compared with",
        "since_row": "marks show what changed just before it",
        "when_join": " · ",
        "value_join": ", ",
        "since_step": "marks compare with step {n}",
        "since_start": "the first step",
        "after_step": "after the statement at line {line} ran (step {n} of {total})",
        "step_of": "step {n} of {total}",
        "step_quiet": "No object begins, changes or ends in this statement.",
        "step_passes": "{name} already exists: control passes its definition again, and it is not constructed again.",
        "frame_at": "{function}, line {line}",
        "no_call": "before main()",
        "now_dangling": "now dangling",
        "released_here": "released by this destructor",
        "ended.where": "{name} ended at line {line}",
        "ended.text": "dangling: {name} ended at line {line}",
        "ended.bare": "{name} has ended",
        "base_part": "the {cls} part of {name}",
        "base_title": "the {cls} part",
        "no_members": "no data members",
        "changing": "set in this statement",
        "returned": "into the frame of a call that has returned",
        "returned.text": "dangling: points into the frame of a call that has returned",
        "changing.title": "the statement sets it, before or after this event: the stops around it cannot tell when",
        "parameter_of": "parameter of {function}, made in its caller's frame",
        "steps_label": "Replay the run statement by statement",
        "steps_slider": "Step through the whole run",
        "step.prev": "Previous statement (PageUp, ←)",
        "step.next": "Next statement (PageDown, →, Space)",
        "step.prev-line": "Previous output line",
        "step.next-line": "Next output line",
        "step.prev-event": "Previous event",
        "step.next-event": "Next event",
        "step.into": "Into the call",
        "step.over": "Over the call",
        "step.out": "Out of the call",
        "step.link": "Copy the link to this step",
        "quote": "\u201c{text}\u201d",
        "notes_join": "; ",
    },
}

# The programming terms of the Japanese table, as Japanese C++ textbooks write them.
TERMS = {
    "constructor": "コンストラクタ", "copy_constructor": "コピーコンストラクタ",
    "move_constructor": "ムーブコンストラクタ", "destructor": "デストラクタ",
    "assignment": "代入演算子", "move_assignment": "ムーブ代入演算子",
    "parameter": "仮引数", "temporary": "一時オブジェクト", "base": "基本クラス", "derived": "派生クラス",
    "member": "メンバ", "global": "グローバル変数", "static_local": "静的ローカル変数", "local": "ローカル変数",
    "static_member": "静的データメンバ", "heap": "動的に確保された", "element": "要素", "object": "オブジェクト",
    "pointer": "ポインタ", "reference": "参照", "full_expression": "完全式", "aggregate": "集成体初期化",
    "value_initialised": "値初期化",
    "compiler_generated": "コンパイラが暗黙に定義した", "block": "ブロック", "call": "呼び出し",
    "heap_block": "領域", "release": "解放", "indeterminate": "不定", "dynamic": "動的型",
}
T = TERMS

JA = {
    "main": "main()",   # main as prose names it
    "role": {
        "local": "{function} の" + T["local"],
        "parameter": "{function} の" + T["parameter"],
        "global": T["global"],
        "static_local": "{function} の" + T["static_local"],
        "static_member": T["static_member"],
        "member": "{whole} の" + T["member"] + " {member}",
        "member.bare": T["member"],
        "element": "{whole} の" + T["element"] + " [{index}]",
        "element.key": "{whole} のキー {index} の" + T["element"],
        "element.bare": "配列の" + T["element"],
        "base": "{whole} の" + T["base"] + "部分（{class}）",
        "pointee": "{pointer} が指す" + T["object"],
        "pointee.bare": T["pointer"] + "が指す" + T["object"],
        "heap": "{pointer} が指す、" + T["heap"] + T["object"],
        "heap.element": T["heap"] + "配列の" + T["element"] + " [{index}]（先頭の" + T["element"] + "を {pointer} が指す）",
        "heap.bare": T["heap"] + T["object"],
        "temporary": "{function} が返した" + T["temporary"],
        "temporary.bare": T["temporary"],
        "extended": "参照に束縛されて寿命が延びた、{function} の" + T["temporary"],
        "exception": "例外オブジェクト",
    },
    # What an event did, as the verb of a sentence whose subject is the object; its noun; the special member.
    "act": {"constructor": "構築されました", "copy_constructor": "コピーで初期化されました",
            "move_constructor": "ムーブで初期化されました", "destructor": "破棄されました",
            "assignment": "代入されました", "move_assignment": "ムーブ代入されました",
            # a construction its constructor left by an exception began, and never completed ("threw")
            "constructor.threw": "構築が始まりました", "copy_constructor.threw": "コピーによる初期化が始まりました",
            "move_constructor.threw": "ムーブによる初期化が始まりました"},
    "act_noun": {"constructor": "構築", "copy_constructor": "コピー", "move_constructor": "ムーブ",
                 "destructor": "破棄", "assignment": "代入", "move_assignment": "ムーブ代入"},
    "member_noun": {k: T[k] for k in ("constructor", "copy_constructor", "move_constructor", "destructor",
                                      "assignment", "move_assignment")},
    # The source of a copy, a move or an assignment, with the particle its verb takes.
    "from": " {source} から",
    "from.copy_constructor": " {source} の",
    "from.move_constructor": " {source} からの",
    "from.argument.copy_constructor": "実引数 {source} の",
    "from.argument.move_constructor": "実引数 {source} からの",
    "from.assignment": " {source} が",
    "from.move_assignment": " {source} が",
    "object": "{name}（{role}）",
    "renamed": "{name}（{first} として作られた {class}）",
    "made_by_new": "{line} 行目の {expression} が作る" + T["object"],
    "effect_wrap": "（{effect}）",
    "space": "",
    "cell": "{occasion}{by}{from}{act}{effect}{parts}。",
    "by": "、{function} によって",
    "by.trivial": "、{function} によって",
    "by.member_copy": "、{function}（自明なもの）によって",
    "space.after_by": "",
    "said_by": [],
    "parts": {"construction": "。{parts}はこれより先に構築されています", "destruction": "。{parts}はこの後に破棄されます",
              "base": T["base"] + "部分（{class}）", "member": T["member"] + "（{member}）", "join": "と"},
    "generated": T["compiler_generated"] + " {function}",
    "generated_adjective": T["compiler_generated"],
    # When and why, as the adverbial that opens the sentence (each ends in 「、」).
    "occasion": {
        "definition.before_main": "{main} の開始前に、{line} 行目の定義で",
        "definition": "{line} 行目の定義で",
        "definition.static_local": "制御が初めて {line} 行目の定義を通過したときに",
        "definition.bare": "{line} 行目の定義で",
        "argument": "{line} 行目の {callee} の" + T["call"] + "で",
        "argument.bare": "{line} 行目の" + T["call"] + "で",
        "return": "{line} 行目で {caller} の戻り値として",
        "return.constructor": "{line} 行目の {caller} で、戻り値の" + T["temporary"]
                              + "として、コピーなしに直接（コピー省略）",
        "return.bare": "{line} 行目で関数の戻り値として",
        "copy_elision.local": "{line} 行目の {caller} で、" + T["local"] + " {local} そのものとして、"
                              "コピーも代入もなしに直接（コピー省略）",
        "copy_elision": "{line} 行目の {caller} で、コピーも代入もなしに直接（コピー省略）",
        "copy_elision.bare": "{line} 行目で、コピーも代入もなしに直接（コピー省略）",
        "temporary": "{caller} の {line} 行目で",
        "temporary.bare": "{line} 行目で",
        "new": "{caller} の {line} 行目の {new} 式で",
        "new.bare": "{line} 行目の {new} 式で",
        "owner.own.construction": "{parent_object} の{parent_generated}{parent_member} {parent_function} が"
                                  "本体の実行前に呼び出したこの関数によって",
        "owner.own.destruction": "{parent_object} の{parent_generated}{parent_member} {parent_function} が"
                                 "本体の実行後に呼び出したこの関数によって",
        "owner.own": "{parent_object} の{parent_generated}{parent_member} {parent_function} が呼び出したこの関数によって",
        "owner.after_by.construction": "{parent_object} の{parent_generated}{parent_member} {parent_function} が"
                                       "本体の実行前に呼び出した",
        "owner.after_by.destruction": "{parent_object} の{parent_generated}{parent_member} {parent_function} が"
                                      "本体の実行後に呼び出した",
        "owner.after_by": "{parent_object} の{parent_generated}{parent_member} {parent_function} が呼び出した",
        "owner": "{parent_object} の{parent_generated}{parent_member} {parent_function} の中で",
        "owner.bare": "それを含む" + T["object"] + "の一部として",
        "assignment": "{line} 行目で",
        "assignment.bare": "{line} 行目で",
        "scope_end": T["block"] + "の終わり（{line} 行目の }}）で",
        "scope_end.bare": T["block"] + "の終わり（{line} 行目の }}）で",
        "return_end": "{line} 行目の {return} 文で" + T["block"] + "を抜けるときに",
        "return_end.bare": "{line} 行目の {return} 文で" + T["block"] + "を抜けるときに",
        "call_end": "{line} 行目の {callee} の" + T["call"] + "を含む" + T["full_expression"] + "の終わりに",
        "call_end.bare": "{line} 行目の" + T["call"] + "を含む" + T["full_expression"] + "の終わりに",
        "full_expression_end": "{line} 行目の" + T["full_expression"] + "の終わりに",
        "library": "{line} 行目で {caller} が呼び出した {library} の中で",
        "throw": "{caller} の {line} 行目の throw 式で",
        "throw.bare": "{line} 行目の throw 式で",
        "unwinding.handled": "{exception} が {caller}（{line} 行目）を抜けて {handler} のハンドラ"
                             "（{handler_line} 行目）へ伝わる途中で",
        "unwinding": "{exception} が {caller}（{line} 行目）を抜けて伝わる途中で",
        "unwinding.bare": "例外が {line} 行目から伝わる途中で",
        "unwinding_block.handled": "{exception} が {caller} の" + T["block"] + "（{line} 行目）を抜けて、"
                                   "同じ関数のハンドラ（{handler_line} 行目）へ伝わる途中で",
        "unwinding_block": "{exception} が {caller} の" + T["block"] + "（{line} 行目）を抜ける途中で",
        "unwinding_block.bare": "例外が" + T["block"] + "（{line} 行目）を抜ける途中で",
        "handler_end": "{caller} でそれを捕まえたハンドラの終わり（{line} 行目）で",
        "handler_end.bare": "それを捕まえたハンドラの終わり（{line} 行目）で",
        "library.bare": "{line} 行目で呼び出されたライブラリ関数の中で",
        "delete.undefined": "{caller} の {line} 行目の {delete} で（未定義の動作です。" + T["object"] + "の"
                            + T["dynamic"] + "は {dynamic} ですが、{static} 型の" + T["pointer"] + "を通して "
                            "{delete} され、{base} の" + T["destructor"] + "は {virtual} ではないので、実行されるのは"
                            "この" + T["destructor"] + "だけで、{skipped} は呼び出されません）",
        "delete": "{caller} の {line} 行目の {delete} で",
        "delete.bare": "{line} 行目の {delete} で",
        "exit.called": "{exit_line} 行目で {exit} が呼び出された後、プログラムの終了処理で",
        "exit": "{main} の終了後、プログラムの終了処理で",
        "exit.no_code": "{main} の終了後、プログラムの終わりとともに",
        "owner.zero_filled": "{main} の開始前に、{parent_object} の一部として",
        "owner.exit": "{main} の終了後、プログラムの終わりとともに、{parent_object} の一部として",
    },
    # What an event where no code runs does, in parentheses after the verb.
    "effect": {
        "indeterminate": "実行される処理はなく、メンバの値は" + T["indeterminate"] + "のまま",
        "indeterminate.after_by": "実行される処理はなく、メンバの値は" + T["indeterminate"] + "のまま",
        "zero_filled": "静的記憶域の" + T["object"] + "なので、どの" + T["constructor"] + "よりも前にゼロ初期化され、"
                       "実行される処理はない",
        "zero_filled.after_by": "静的記憶域の" + T["object"] + "なので、どの" + T["constructor"]
                                + "よりも前にまずゼロ初期化される",
        "no_code.destructor.exit": "終了時に実行するよう登録されたものはなく、記憶域がプログラムとともに終わるだけ",
        "aggregate": T["aggregate"] + "により、すべてのメンバが波括弧の中の値で初期化される",
        "value_initialised": "空の波括弧による" + T["value_initialised"] + "で、すべてのメンバがゼロになる",
        "aggregate_partial": T["aggregate"] + "により、波括弧に書かれたメンバはその値で、書かれていないメンバは"
                             "デフォルトメンバ初期化子があればその値で、なければ" + T["value_initialised"]
                             + "で初期化され、数値ならゼロになる",
        "member_copy": "呼ばれる関数はなく、全メンバがそのままコピーされる",
        "no_code": "実行される処理はない",
        "no_code.destructor": T["destructor"] + "の処理はない",
    },
    "threw": "が、完成しませんでした（" + T["constructor"] + "が例外（{exception}）で抜けたので、この"
             + T["object"] + "は存在しなかったことになり、{destructor} は呼び出されません）",
    "destructor_named": {"written": "{line} 行目の" + T["destructor"] + " {function}",
                         "written.bare": T["destructor"] + " {function}",
                         "implicit": T["compiler_generated"] + T["destructor"] + " {function}",
                         "bare": T["destructor"]},
    "skipped_named": {"written": "{function}（{line} 行目）", "written.bare": "{function}",
                      "implicit": T["compiler_generated"] + " {function}", "bare": T["destructor"]},
    "skipped_join": "、",
    "thrown_value": "{line} 行目で投げられた {type}",
    "rethrown_value": "{line} 行目で投げられ、{again} 行目で投げ直された {type}",
    "no_end": {
        "constructor_threw": "破棄されません。{line} 行目で" + T["constructor"] + "が例外で抜けたので、この"
                             + T["object"] + "は存在しなかったことになり、{destructor} は呼び出されません。",
        "deleted_through_base": "破棄されません。{line} 行目の {delete} は、" + T["destructor"] + "が {virtual} でない"
                                "クラスの {static} 型の" + T["pointer"] + "を通して行われたので（未定義の動作です）、"
                                "{destructor} は呼び出されません。",
        "exit": "破棄されません。{line} 行目の {exit} は、抜け出す関数の" + T["object"] + "を破棄せずにプログラムを"
                "終えるので、{destructor} は呼び出されません。",
        "quick_exit": "破棄されません。{line} 行目の {quick_exit} は、静的記憶域のものも含めてどの" + T["object"]
                      + "も破棄せずにプログラムを終えるので、{destructor} は呼び出されません。",
    },
    # The object a call works on, as a clause before the function's name.
    "via": {
        "this": "{object}に対して呼ばれた ",
        "reference": "{object}を参照 {parameter} で受け取った ",
        "reference.bare": "{object}を参照で受け取った ",
        "pointer": "{object}を指す" + T["pointer"] + " {parameter} を受け取った ",
        "pointer.bare": "{object}を指す" + T["pointer"] + "を受け取った ",
        "object": "{object}に対して呼ばれた ",
        # the same, before the copies a call's parameters are (below): joined to them as one clause
        "this.then": "{object}に対して呼ばれ、",
        "reference.then": "{object}を参照 {parameter} で受け取り、",
        "reference.bare.then": "{object}を参照で受け取り、",
        "pointer.then": "{object}を指す" + T["pointer"] + " {parameter} を受け取り、",
        "pointer.bare.then": "{object}を指す" + T["pointer"] + "を受け取り、",
        "object.then": "{object}に対して呼ばれ、",
        "copy": "実引数 {object}をコピーして" + T["parameter"] + " {parameter} を初期化した ",
        "move": "実引数 {object}からムーブして" + T["parameter"] + " {parameter} を初期化した ",
    },
    "phase": {"before_main": "{main} の開始前に、", "after_main": "{main} の終了後に、",
              "after_exit": "{line} 行目で {exit} が呼び出された後に、"},
    "phase_tag": {"before_main": "main() の前", "after_main": "main() の後", "after_exit": "{exit} の後"},
    "lifetimes": " · 生存期間",
    "line": {
        "written": "この行は、{phase}{writer}が出力しました。{event}",
        "writer": "{object}{function}（{line} 行目{dispatch}）",
        "virtual": "、{pointer}（{type} 型）を通した仮想関数呼び出しで、" + T["object"] + "の" + T["dynamic"]
                   + "は {dynamic}",
        "virtual.bare": "、{type} 型を通した仮想関数呼び出しで、" + T["object"] + "の" + T["dynamic"] + "は {dynamic}",
        "own_event": "{name} は、{occasion}{from}{act}{effect}{parts}。",
        "own_event.assignment": "{occasion}、{name} に{from}{act}{effect}。",
        "own_event.move_assignment": "{occasion}、{name} に{from}{act}{effect}。",
        "own_event.owner": "{name} は、{occasion}{from}{act}{effect}。",
        "during": "{occasion}、{function} が行う {object} の{act_noun}の途中で出力されました{effect}。",
        "during.bare": "{occasion}、{object} の{act_noun}の途中で出力されました{effect}。",
        "pieces": "この行は、{phase}{count} 個の部分に分けて出力されました。",
        "piece": "{text} は、{writer}が出力しました。{event}",
        "line_feed": "改行",
        "callers": "呼び出し元：{chain}",
        "piece_callers": "（呼び出し元：{chain}）",
        "chain_join": " ← ",
        "outside": "この行は、{phase}プログラム自身のソースの外で出力されました。",
    },
    "event": "{subject}は、{occasion}{by}{from}{act}{effect}{parts}。",
    "event.assignment": "{occasion}、{subject}に{by}{from}{act}{effect}。",
    "event.move_assignment": "{occasion}、{subject}に{by}{from}{act}{effect}。",
    "call": "{object}{function} は、{line} 行目で {caller} から呼び出されましたが、何も出力しませんでした。",
    "call.bare": "{object}{function} は呼び出されましたが、何も出力しませんでした。",
    "alive": "プログラムの終了時にもまだ生存しています。",
    "run_notes": {"input": "実行時の入力", "undefined": "未定義の動作",
                  "both": "実行時の入力と未定義の動作"},
    "folded": "上の {rows} 行と同じ内容の行が、ここでさらに {times} 回続きます（{folded} 行を折りたたみました。"
              "各回のメモリはステップバーで再生できます）。その下が最後の回です。",
    "folded_lines": "上の {rows}と同じ内容の行が、ここでさらに {times} 回続きます（{folded}を折りたたみました。"
                    "出力の {first} 行目から {last} 行目までがここに含まれます）。その下が最後の回です。",
    "input": {
        "given": "プログラムにはこの標準入力（{count} バイト）を与えました：{text}",
        "none": "標準入力は与えていません（プログラムは空の /dev/null から読み込みました）。",
        "reads": "各文がそこから読み込んだもの：",
        "read": "{writer}が {text} を読み込みました",
        "read.bare": "プログラム自身のソースの外で {text} が読み込まれました",
        "end": "{writer}が入力の終わりに達しました",
        "end.bare": "プログラム自身のソースの外で入力の終わりに達しました",
        "before": "（出力の {n} 行目より前）",
    },
    "undefined": {
        "tag": "未定義の動作",
        "indeterminate": "未定義の動作です。{writer}が" + T["indeterminate"] + "の値（どの値も持たない値）を"
                         "使っています。valgrind の memcheck が報告しました。出力される内容はプログラムによって決まりません。",
        "invalid": "未定義の動作です。{writer}がアクセスしてはならないメモリにアクセスしています。"
                   "valgrind の memcheck が報告しました。",
        "unknown": "未定義の動作です。{writer}で valgrind の memcheck がエラーを報告しました。",
        "plain_differs": "このツアーの追跡なしに単独で実行すると、このプログラムはここに示したものとは別の出力をしました。",
    },
    "lane": "{name}: {class}",
    "lane_title": "{name}（{class}、{role}）",
    "captured_object": {"closure": "{closure} がキャプチャした {variable}",
                        "lambda": "{line} 行目のラムダ式がキャプチャした {variable}"},
    "unnamed_object": {"made": "{line} 行目で作られた {class}", "ended": "{line} 行目で終わった {class}",
                       "thrown": "{line} 行目で投げられた {class}", "bare": "名前のない {class}"},
    "lane_repeat": "（{n} 個が順に）",
    "lanes_undrawn": "ほかの {n} 個のオブジェクトには帯がありません。帯は {most} 本までしか描きません。"
                     "オブジェクトの表にはすべてのオブジェクトが載っています。",
    "lane_then": "、続いて {names}",
    "times": " ×{n}",
    "list_join": "、",
    "title_join": "、",
    "count": {"line": ("{n} 行", "{n} 行"), "row": ("{n} 行", "{n} 行"), "object": ("{n} 個の" + T["object"], "{n} 個の" + T["object"]),
              "base": (T["base"] + "部分 {n} 個", T["base"] + "部分 {n} 個"),
              "member": (T["member"] + "の" + T["object"] + " {n} 個", T["member"] + "の" + T["object"] + " {n} 個")},
    "count_join": "、",
    "count_parts": "{objects}（{parts}を含む）",
    "count_parts_join": "、",
    "compare": {
        "title": "{a} と {b} の比較",
        "vs": "対",
        "noun": {"constructor": ("構築が {n} 回", "構築が {n} 回"), "copy_constructor": ("コピーが {n} 回", "コピーが {n} 回"),
                 "move_constructor": ("ムーブが {n} 回", "ムーブが {n} 回"), "assignment": ("代入が {n} 回", "代入が {n} 回"),
                 "move_assignment": ("ムーブ代入が {n} 回", "ムーブ代入が {n} 回"),
                 "destructor": ("破棄が {n} 回", "破棄が {n} 回")},
        "more": "{count}多く",
        "fewer": "{count}少なく",
        "and": "、",
        "comma": "、",
        "counts": "{b} では {a} より、{changes}なります。",
        "both": "どちらも{same}です。",
        "both_all": "どちらも同じで、{same}です。",
        "none": "どちらの実行でも、プログラム自身のクラスの" + T["object"] + "は構築も破棄もされません。",
        "only_events": "{name} にだけ、{events}があります。",
        "event_item": "{object}の{act_noun}",
        "event_object": "{name}（{role}、クラス {class} の" + T["object"] + "）",
        "event_object.base": "{role}",
        "how": "{b} では {b_object} の{act_noun}は、{b_how}。{a} では {a_object} の{act_noun}は、{a_how}。",
        "how_more": ("ほかに 1 回の構築・コピー・代入・破棄で、行われ方が異なります（下の一覧を参照してください）。",
                     "ほかに {n} 回の構築・コピー・代入・破棄で、行われ方が異なります（下の一覧を参照してください）。"),
        "how_by": "{function} によって行われます",
        "how_releasing": "{function} によって行われ、{released}",
        "released": ["ヒープの" + T["heap_block"] + "は解放しません", "ヒープの" + T["heap_block"] + "を 1 個解放します",
                     "ヒープの" + T["heap_block"] + "を {n} 個解放します"],
        "how_trivial": "{function} によって行われ、実行される処理はありません",
        "how_effect": "関数の呼び出しなしに行われます（{effect}）",
        "how_copied": "{function}（自明なもの）によって行われ、関数は呼ばれず、各メンバがそのままコピーされます",
        "how_bare": "次のとおりです（{effect}）",
        "lines": "{a} は {na}、{b} は {nb}を出力し、そのうち {same} 行が同じです。",
        "lines_all": "どちらも同じ {n}を出力します。",
        "only_lines": "{name} だけが {lines}を出力します。",
        "line_item": "{n} 行目「{text}」",
        "line_item.empty": "{n} 行目（空の行）",
        "changed_lines": "{a} の {a_line}は、{b} では {b_line}です。",
        "memories": "選んだ行での両方の実行のメモリ",
        "changed_writer": "{a} の {a_line}は {a_writer} について出力され、{b} の {b_line}は同じ文字列ですが "
                          "{b_writer} について出力されます。",
        "nobody": "プログラムのどの関数でもないもの",
        "more_items": "ほか {n} 個",
        "more_lines": "ほか {n} 行",
        "changed_more": "{said}。{more}。",
        "more_changed": "ほかに {n} 行が異なります",
        "source": "ソースでは、{changes}あります。",
        "source_same": "ソースは同じです。",
        "memory_shared": "{name} では {names} が同じヒープの" + T["heap_block"] + "を指します（{line} 行目から）。"
                         "{other} ではそうなりません。",
        "memory_dangling": "{name} では {names} が解放済みの" + T["heap_block"] + "を指すダングリングポインタになります"
                           "（{line} 行目から）。{other} ではそうなりません。",
        "source_count": {"changed": ("異なる行が {n} 行", "異なる行が {n} 行"),
                         "removed": ("{b} にない {a} の行が {n} 行", "{b} にない {a} の行が {n} 行"),
                         "added": ("{a} にない {b} の行が {n} 行", "{a} にない {b} の行が {n} 行")},
        "status": {"same": "両方で同じ", "changed": "異なる", "a": "{a} だけ", "b": "{b} だけ"},
        "no_line": "{name} にはこの行はありません",
        "no_event": "{name} には対応する構築・コピー・代入・破棄はありません",
        "side_line": "{name} の {n} 行目：",
        "side_event": "{name}：",
        "headings": {"summary": "何が変わったか", "source": "ソース", "output": "出力",
                     "events": "構築・コピー・代入・破棄"},
        "select": "出力の行か、構築・コピー・代入・破棄の行を選ぶと、それぞれのプログラムでどの関数が出力したかがわかり、"
                  "両方のソースの該当する行が光ります。",
        "hint": "行をクリックするか、↑ ↓ Home End で選びます。",
        "hint_taps": "行をタップすると、それぞれのプログラムでどの関数が出力したかがわかります。",
        "legend": {"a": "{a} だけ", "b": "{b} だけ", "changed": "変更あり（異なる文字に印）"},
        "links": "比較：{links}",
        "index_heading": "2 つの例題の比較",
        "index_intro": "コードで何が変わり、実行で何が変わるか。",
        "back": "プログラム一覧",
        "tour": "ツアー",
        "present": "発表用表示",
        "glosses": "英訳",
        "keys": "F キーで発表用表示に切り替えます。",
    },
    # The memory panel (memory_view.py, assets/memory.js).
    "memory": {
        "heading": "メモリ",
        "intro": "出力の行か、構築・コピー・代入・破棄の行を選ぶと、その直後のメモリの内容が表示されます。",
        "after_line": "出力 {n} 行目の後",
        "after_event": "この構築・コピー・代入・破棄の後",
        "after_call": "この関数呼び出しの開始時",
        "after_fold": "ここで折りたたんだ最後の行の後",
        "empty": "この時点で、メモリ上に生存しているプログラムの変数やオブジェクトはありません。",
        "unknown": "この時点の値はわかりません。",
        "frame": "{function}",
        "statics": "{function} の静的ローカル変数",
        "globals": "グローバル変数と静的データメンバ",
        "heap": "ヒープ",
        "indeterminate": "不定",
        "indeterminate.title": "まだ値を持っていません",
        "range": "{count} 個の要素（不定）",
        "null": "ヌルポインタ",
        "null.text": "ヌルポインタ",
        "null.reference": "ヌルアドレスです。正しいプログラムの参照がこれを持つことはありません",
        "null.returned": "ヌルアドレスです。{function} が自分のローカル変数 {local} への参照を返したため、"
                         "GCC がそれをヌルアドレスに置き換えています（使うと未定義の動作です）",
        "points_to": "{target} を指す",
        "refers_to": "{target} を参照",
        "dynamic": "動的型 {type}",
        "elements": "要素数 {count}",
        "no_elements": "要素なし",
        "owners": "use_count {count}",
        "owners.title": "いまこのオブジェクトを所有している std::shared_ptr の数",
        "text": "文字列 {text} を指す",
        "unnamed": "名前の分からないアドレス",
        "dangling": "ダングリングポインタ",
        "dangling.text": "ダングリングポインタ：{block} は {line} 行目で解放済み",
        "dangling.bare": "ダングリングポインタ：{block} は解放済み",
        "dangling.where": "{block}、{line} 行目で解放",
        "block": "領域 {id}",
        "bytes": "{size} バイト",
        "allocated": "{line} 行目で確保",
        "released": "{line} 行目で解放",
        "released.bare": "解放済み",
        "holds": "{name} を保持",
        "shared": "{names} が指している",
        "changed": "変更",
        "new": "新規",
        "as_text": "メモリの内容（テキスト）",
        "columns": ["場所", "名前", "型", "値", "前の行から"],
        "since": "比べた時点から",
        "since_row": "印はその直前からの変化",
        "when_join": "、",
        "value_join": "、",
        "since_step": "印はステップ {n} との違い",
        "since_start": "最初のステップ",
        "after_step": "{line} 行目の文を実行した後（ステップ {n}／{total}）",
        "step_of": "ステップ {n}／{total}",
        "step_quiet": "この文では、オブジェクトの構築・変更・破棄は起きません。",
        "step_passes": "{name} はすでに存在するので、制御が定義を再び通過しても、もう一度構築されることはありません。",
        "frame_at": "{function}（{line} 行目）",
        "no_call": "main() の前",
        "now_dangling": "ダングリングポインタになった",
        "released_here": "このデストラクタで解放済み",
        "ended.where": "{name} は {line} 行目で寿命が尽きました",
        "ended.text": "ダングリングポインタ：{name} は {line} 行目で寿命が尽きました",
        "ended.bare": "{name} は寿命が尽きています",
        "base_part": "{name} の基本クラス部分（{cls}）",
        "base_title": "基本クラス部分（{cls}）",
        "no_members": "データメンバなし",
        "changing": "この文で設定される",
        "returned": "すでに戻った呼び出しのフレームを指している",
        "returned.text": "ダングリングポインタ：すでに戻った呼び出しのフレームを指している",
        "changing.title": "この文が、この構築・コピー・代入・破棄の前か後に設定します。前後の停止からはどちらかわかりません",
        "parameter_of": "{function} の仮引数で、呼び出し側のフレームに作られる",
        "steps_label": "実行を文ごとに再生する",
        "steps_slider": "実行全体をステップで移動する",
        "step.prev": "前の文（PageUp、←）",
        "step.next": "次の文（PageDown、→、スペース）",
        "step.prev-line": "前の出力行",
        "step.next-line": "次の出力行",
        "step.prev-event": "前の構築・コピー・代入・破棄",
        "step.next-event": "次の構築・コピー・代入・破棄",
        "step.into": "呼び出しの中へ",
        "step.over": "呼び出しを飛ばす",
        "step.out": "呼び出しから出る",
        "step.link": "このステップへのリンクをコピー",
        "quote": "「{text}」",
        "notes_join": "、",
    },
}

# The words of the pages around the sentences: headings, buttons, hints, the legend.
# A value in braces is filled by the page's script or by the pages' Python (markup.py, site.py).
UI = {
    "en": {
        "tour": "tour", "index_title": "Class lessons in C++: the tour",
        "index_intro": "Every program of the suite, traced as it runs. On each page, select an output line to see "
                       "which function wrote it, for which object, called from where; the bars beside the output "
                       "show each object's life from its beginning to its end. Predict mode hides the output and "
                       "reveals it one line at a time.",
        "programs": "Programs", "all_programs": "All programs", "mode": "Mode", "view": "View",
        "explore": "Explore", "predict": "Predict", "next_line": "Next line", "restart": "Start again",
        "present": "Presenter view", "glosses": "English glosses", "language": "Language",
        "hint_keys": "Click an output line, or use ↑ ↓ Home End. P: predict mode. F: presenter view. "
                     "[ ]: the previous or next program.",
        "hint_taps": "Tap an output line to see who wrote it.",
        "source": "Source", "output": "Output", "output_line": "output line",
        "run": "Output and object lifetimes", "output_lines": "Output lines of {name}",
        "intro": "Select an output line to see who wrote it.",
        "predict_intro": "Predict mode: the output is hidden. Press Space, Enter or → (or tap the next line) "
                         "to reveal the next line.",
        "predict_status": "Shown {shown} of {total} lines. What comes next?",
        "predict_done": "All {total} lines shown.",
        "line_ref": "Line {n}:", "row_ref": "Before line {n}:", "row_ref_end": "After the last line:",
        "caused": "Source line {line} caused {count} of the rows.",
        "legend": "How to read the lanes", "legend_intro": "Each object has a lane; read it downwards with "
                  "the output. Objects that live one after another may share a lane.",
        "legend_ctor": "begins (constructor)", "legend_copy": "begins as a copy or move",
        "legend_assign": "assigned", "legend_dtor": "ends (destructor)",
        "legend_implicit": "hollow: the compiler wrote the function",
        "legend_trivial": "dashed: no code runs at its beginning, or no code runs at its end",
        "legend_open": "fading: still alive when the program ends",
        "legend_nested": "a narrow bar inside a lane: a base part or member of that object",
        "objects": "Objects", "object": "Object", "class": "Class", "what": "What it is",
        "constructed": "Begins", "destroyed": "Ends", "line_n": "line {line}", "after_main": "after main()",
        "glossary": "Glossary", "japanese": "Japanese", "english": "English", "gloss_note": "({note})",
        "comments_original": "Original English", "open_workbench": "Open in the workbench",
        "act_tag": "[{act}]", "call_tag": "call",
        "lit_lines": "Highlighted lines, outermost caller first", "sheet": "The selected row",
        "tab_explain": "What happened", "tab_code": "The code", "tab_memory": "Memory",
        "guess": "Your guess for the next line:", "guess_same": "Line {n} is as you guessed.",
        "guess_different": "Line {n} is not as you guessed (the difference marked):",
        "guess_line": "the line", "guess_yours": "your guess",
        "predict_intro_taps": "Predict mode: the output is hidden. Tap the next line to reveal it.",
    },
    "ja": {
        "tour": "ツアー", "index_title": "C++ のクラスの例題：ツアー",
        "index_intro": "例題のすべてのプログラムを、実行しながら追跡しました。各ページで出力の行を選ぶと、"
                       "どの関数が、どのオブジェクトについて、どこから呼ばれて出力したかがわかります。"
                       "出力の横の帯は、各オブジェクトの構築から破棄までの一生を表します。"
                       "予想モードでは出力を隠し、1 行ずつ表示します。",
        "programs": "プログラム", "all_programs": "プログラム一覧", "mode": "モード", "view": "表示",
        "explore": "解説", "predict": "予想", "next_line": "次の行", "restart": "最初から",
        "present": "発表用表示", "glosses": "英訳", "language": "言語",
        "hint_keys": "出力の行をクリックするか、↑ ↓ Home End キーで選びます。P キーで予想モード、"
                     "F キーで発表用表示、［ ］キーで前後のプログラムに移ります。",
        "hint_taps": "出力の行をタップすると、どの関数が出力したかがわかります。",
        "source": "ソース", "output": "出力", "output_line": "出力の行",
        "run": "出力とオブジェクトの生存期間", "output_lines": "{name} の出力の行",
        "intro": "出力の行を選ぶと、どの関数が出力したかがわかります。",
        "predict_intro": "予想モード：出力は隠されています。Space、Enter、→ を押す（または次の行をタップする）と"
                         "次の行が表示されます。",
        "predict_status": "{total} 行のうち {shown} 行を表示しました。次は何が出力されるでしょう？",
        "predict_done": "{total} 行すべてを表示しました。",
        "line_ref": "{n} 行目：", "row_ref": "{n} 行目の前：", "row_ref_end": "最後の行の後：",
        "caused": "ソースの {line} 行目から {count} 行が生じました。",
        "legend": "帯の読み方", "legend_intro": "オブジェクトごとに 1 本の帯があります。出力と一緒に上から下へ読みます。"
                                              "順に生存するオブジェクトは 1 本の帯を共有することがあります。",
        "legend_ctor": "構築（" + T["constructor"] + "）", "legend_copy": "コピーまたはムーブで構築",
        "legend_assign": "代入", "legend_dtor": "破棄（" + T["destructor"] + "）",
        "legend_implicit": "白抜き：" + T["compiler_generated"] + "関数",
        "legend_trivial": "破線：構築または破棄で実行される処理がない",
        "legend_open": "薄れていく帯：プログラムの終了時にもまだ生存",
        "legend_nested": "帯の中の細い帯：そのオブジェクトの" + T["base"] + "部分やメンバ",
        "objects": T["object"], "object": T["object"], "class": "クラス", "what": "種類",
        "constructed": "構築", "destroyed": "破棄", "line_n": "{line} 行目", "after_main": "main() の終了後",
        "glossary": "英語の対訳", "japanese": "日本語", "english": "英語", "gloss_note": "（{note}）",
        "comments_original": "英語の原文", "open_workbench": "ワークベンチで開く",
        "act_tag": "【{act}】", "call_tag": "呼び出し",
        "lit_lines": "強調された行（外側の呼び出し元から）", "sheet": "選んだ行",
        "tab_explain": "何が起きたか", "tab_code": "コード", "tab_memory": "メモリ",
        "guess": "次の行の予想：", "guess_same": "{n} 行目は予想どおりでした。",
        "guess_different": "{n} 行目は予想と違いました（違う部分に印）：",
        "guess_line": "出力", "guess_yours": "予想",
        "predict_intro_taps": "予想モード：出力は隠されています。次の行をタップすると表示されます。",
    },
}

# The words of the workbench's page (workbench.py, assets/workbench.js). A value in braces is
# filled by the script: {limit} and {seconds} are numbers, {text} is tour/tour's own line.
WORKBENCH = {
    "en": {
        "title": "The workbench",
        "intro": "Edit a program and press Run (Ctrl+Enter): it is built with the suite's flags, traced, "
                 "and its tour appears beside the editor.",
        "lesson": "Lesson", "own_program": "Your own program", "source": "C++ source", "stdin": "Standard input",
        "run": "Run", "run_hint": "Ctrl+Enter runs the program.",
        "progress_build": "Building with the suite's flags…",
        "progress_trace": "Tracing under gdb and memcheck… {seconds} s",
        "done": "Toured in {seconds} s.",
        "cancelled": "Stopped: a newer Run took its place.",
        "failed": "The workbench did not answer.",
        "does_not_compile": "Does not compile: the errors are marked on their lines.",
        "build_timeout": "The compiler took longer than {limit} s and was stopped.",
        "trace_timeout": "The run took longer than {limit} s and was stopped.",
        "refused": "Not toured: {text}",
        "source_too_large": "Not run: the source is larger than {limit} KB.",
        "stdin_too_large": "Not run: the standard input is larger than {limit} KB.",
        "output_too_large": "Not toured: the program writes more than {limit} KB.",
        "no_lesson": "Not run: there is no such lesson.",
        "diagnostics": "Compiler messages", "line_n": "line {line}",
        "error": "error", "fatal error": "error", "warning": "warning", "note": "note",
        "view": "Show", "view_run": "Your run", "view_side": "Beside the lesson",
        "view_compare": "Compared with the lesson",
        "run_frame": "The tour of your run", "lesson_frame": "The lesson's own tour",
        "compare_frame": "Your run compared with the lesson",
        "empty": "Press Run to see the program's tour here.",
    },
    "ja": {
        "title": "ワークベンチ",
        "intro": "プログラムを編集して「実行」（Ctrl+Enter）を押すと、例題と同じフラグでビルドして追跡し、"
                 "そのツアーをエディタの横に表示します。",
        "lesson": "例題のプログラム", "own_program": "自分のプログラム", "source": "C++ のソース",
        "stdin": "標準入力", "run": "実行", "run_hint": "Ctrl+Enter で実行します。",
        "progress_build": "例題と同じフラグでビルドしています…",
        "progress_trace": "gdb と memcheck の下で追跡しています… {seconds} 秒",
        "done": "{seconds} 秒でツアーができました。",
        "cancelled": "新しい実行に置き換えたため、中止しました。",
        "failed": "ワークベンチが応答しません。",
        "does_not_compile": "コンパイルできません。エラーはその行に示してあります。",
        "build_timeout": "コンパイルが {limit} 秒を超えたため、止めました。",
        "trace_timeout": "実行が {limit} 秒を超えたため、止めました。",
        "refused": "ツアーにできません：{text}",
        "source_too_large": "ソースが {limit} KB を超えているため、実行しません。",
        "stdin_too_large": "標準入力が {limit} KB を超えているため、実行しません。",
        "output_too_large": "プログラムの出力が {limit} KB を超えるため、ツアーにできません。",
        "no_lesson": "その例題のプログラムはないため、実行しません。",
        "diagnostics": "コンパイラのメッセージ", "line_n": "{line} 行目",
        "error": "エラー", "fatal error": "エラー", "warning": "警告", "note": "注記",
        "view": "表示", "view_run": "実行結果", "view_side": "例題のページと並べる",
        "view_compare": "例題のプログラムと比較",
        "run_frame": "実行のツアー", "lesson_frame": "例題のプログラムのツアー",
        "compare_frame": "実行と例題のプログラムの比較",
        "empty": "「実行」を押すと、ここにプログラムのツアーが表示されます。",
    },
}

WORDS = {"en": EN, "ja": JA}
PARTS = ("base", "member")   # the role kinds of an object that is part of another
LANGUAGES = ("en", "ja")


def code(text):
    """A name of the program, as HTML."""
    return "<code>" + html.escape(str(text), quote=True) + "</code>"


def plain(markup):
    """The text of a piece of HTML made here (for a title attribute)."""
    return html.unescape(re.sub(r"<[^>]+>", "", markup))


def fill(template, **values):
    """The template with its values, or None if a value it names is missing; a Japanese one with a space
    between its Japanese and the code names it holds."""
    names = [name for _text, name, _spec, _conv in string.Formatter().parse(template) if name]
    if any(values.get(name) is None for name in names):
        return None
    if not KANA_KANJI.search(template):
        return template.format(**{name: values[name] for name in names})
    return spaced(japanese_template(template).format(**{name: values[name] for name in names}))


KANA_KANJI = re.compile("[\u3040-\u30ff\u4e00-\u9fff]")
# The values that name an object, which may be a code name or words ("the object new Cell makes"): the
# template's own spaces beside them are left to spaced(), which puts one beside code alone.
NAMED = ("name", "object", "parent_object", "whole", "source")
NAMES_ALTERNATIVES = "|".join(NAMED)
SPACE_BEFORE_NAME = re.compile("(?<=[\u3040-\u30ff\u4e00-\u9fff]) (?=\\{(?:%s)\\})" % NAMES_ALTERNATIVES)
SPACE_AFTER_NAME = re.compile("(\\{(?:%s)\\}) (?=[\u3040-\u30ff\u4e00-\u9fff])" % NAMES_ALTERNATIVES)


@functools.lru_cache(maxsize=None)
def japanese_template(template):
    """A Japanese template without its spaces between its words and the names it holds."""
    return SPACE_AFTER_NAME.sub(r"\1", SPACE_BEFORE_NAME.sub("", template))


CODE_AFTER_JAPANESE = re.compile("(?<=[\u3040-\u30ff\u4e00-\u9fff])(?=<code>)")
JAPANESE_AFTER_CODE = re.compile("(?<=</code>)(?=[\u3040-\u30ff\u4e00-\u9fff])")


def spaced(text):
    """Japanese text with one space between a word and a code name on either side, as 「20 行目」 has one
    between the number and its counter."""
    return JAPANESE_AFTER_CODE.sub(" ", CODE_AFTER_JAPANESE.sub(" ", text))


def choose(table, keys, **values):
    """The first of the keys whose template the values fill ("" if none does)."""
    for key in keys:
        if key in table:
            text = fill(table[key], **values)
            if text is not None:
                return text
    return ""


class Explainer:
    """Sentences, as HTML, about one trace's lines, events, calls and objects."""

    def __init__(self, trace, words=EN, anchor=None):
        """The explainer of one trace, in the language of `words`; anchor: what comes before a source line's
        number in its id on the page, so that a line named in a sentence is a link to it (None: plain)."""
        self.trace, self.w, self.anchor = trace, words, anchor
        self.languages = {lang: self for lang, table in WORDS.items() if table is words}
        self.functions, self.objects = trace["functions"], trace["objects"]
        self.events, self.calls = trace["events"], trace["calls"]
        self.classes_of = {}   # name -> the classes of the objects of that name
        for obj in self.objects:
            self.classes_of.setdefault(obj["name"], set()).add(obj["class"])
        self.parameters_of = {}   # function -> its by-value parameters that were copied or moved into
        for obj in self.objects:
            made = obj["constructed"]
            if obj["role"]["kind"] == "parameter" and made is not None and obj["destroyed"] is not None \
                    and self.events[made]["kind"] == "copy_constructor" and self.events[made]["source"] is not None:
                self.parameters_of.setdefault(obj["role"].get("function"), []).append(obj)
        self.parts_of = {}     # event -> the events of its object's base parts and members that ran inside it
        for e, event in enumerate(self.events):
            parent = event["parent"]
            role = self.objects[event["object"]]["role"]
            if parent is not None and role["kind"] in PARTS and role.get("owner") == self.events[parent]["object"]:
                self.parts_of.setdefault(parent, []).append(e)
        self.said_of_line = {}   # what line() says, by the line's own data: a loop's thousand equal lines worded once

    def lang(self):
        """The language of this explainer's words."""
        return next(lang for lang, table in WORDS.items() if table is self.w)

    def other(self, lang):
        """The explainer of the same trace in language lang ("en", "ja")."""
        if lang not in self.languages:
            self.languages[lang] = Explainer(self.trace, WORDS[lang], self.anchor)
        return self.languages[lang]

    def line_link(self, n):
        """A source line's number as a sentence names it: a link to the line where the page has one."""
        if n is None or self.anchor is None:
            return n
        return f'<a href="#{self.anchor}{n}">{n}</a>'

    # ------------------------------------------------------------ names

    def function(self, f):
        """A function by its full signature."""
        return None if f is None else code(self.functions[f]["signature"])

    def library(self, f):
        """A library function by the name the program calls it with: `std::map<int, Item>::emplace`."""
        return None if f is None else code(FunctionName.parse(self.functions[f]["signature"]).called())

    def generated(self, f):
        """A function, marked if the compiler generated it."""
        name = self.function(f)
        return self.w["generated"].format(function=name) if name and self.functions[f]["implicit"] else name

    def name(self, o):
        """An object by its name."""
        return None if o is None else code(self.object_name(o))

    def object_name(self, o):
        """An object's name as text: the reader's name, or how the run shows one no name reaches."""
        obj = self.objects[o]
        unnamed, captured = obj.get("unnamed"), obj["role"].get("captured")
        if captured:
            return choose(self.w["captured_object"], ["closure" if captured["closure"] else "lambda"],
                          variable=captured["variable"], closure=captured["closure"],
                          line=captured["lambda_line"])
        if not unnamed:
            return obj["name"]
        return choose(self.w["unnamed_object"], [unnamed["how"], "bare"], line=unnamed.get("line"),
                      **{"class": obj["class"]})

    def role(self, o):
        """What an object is: local of main(), member phone of tanaka, ..."""
        obj = self.objects[o]
        role = obj["role"]
        whole = self.object_name(role["owner"]) if role.get("owner") is not None else role.get("whole")
        values = {"function": self.function(role.get("function")), "whole": whole and code(whole),
                  "member": role.get("member") and code(role["member"]), "index": role.get("index"),
                  "pointer": role.get("pointer") and code(role["pointer"]), "class": code(obj["class"])}
        special = [role["kind"] + ".key"] if role.get("key") else \
            [role["kind"] + ".element"] if role["kind"] == "heap" and role.get("index") is not None else []
        return choose(self.w["role"], special + [role["kind"], role["kind"] + ".bare"], **values)

    def object(self, o):
        """An object with what it is: `j`, parameter of `Show(Jugyoin)`."""
        if self.objects[o]["role"]["kind"] == "base":
            return self.role(o)   # "the Jugyoin part of yakuin" names it already
        return self.w["object"].format(name=self.name(o), role=self.role(o))

    def building(self, e):
        """The object an event builds, by what the reader can name it by then: the object a
        new-expression makes, while no pointer holds its address yet; else as `object` says."""
        event = self.events[e]
        if event.get("expression") and event["kind"] != "destructor":
            return fill(self.w["made_by_new"], expression=code(event["expression"]), line=event["line"])
        return self.object(event["object"])

    def lane_label(self, o):
        """A lane's heading: the name, with the class where two objects share it."""
        obj = self.objects[o]
        shared = len(self.classes_of[obj["name"]]) > 1
        name = self.object_name(o)
        return fill(self.w["lane"], name=name, **{"class": obj["class"]}) if shared else name

    def lane_later(self, wholes, named):
        """What follows a lane's first name when the lane holds more objects, one after another:
        ' — 1000 objects, one after another', or ', then b ×2, c'."""
        labels = [self.lane_label(o) for o in wholes]
        times = {label: labels.count(label) for label in labels}
        if len(named) == 1:
            return fill(self.w["lane_repeat"], n=len(wholes))
        first = self.lane_label(named[0])
        counted = [label + (fill(self.w["times"], n=times[label]) if times[label] > 1 else "")
                   for label in (self.lane_label(o) for o in named[1:])]
        return (fill(self.w["times"], n=times[first]) if times[first] > 1 else "") + \
            fill(self.w["lane_then"], names=self.w["list_join"].join(counted))

    def lane_title(self, named):
        """A lane's tooltip: name, class and role of each object it holds (one of each name)."""
        return self.w["title_join"].join(
            fill(self.w["lane_title"], name=self.object_name(o), role=plain(self.role(o)),
                 **{"class": self.objects[o]["class"]}) for o in named)

    def count(self, n, noun):
        """3 lines, 1 object."""
        one, many = self.w["count"][noun]
        return (one if n == 1 else many).format(n=n)

    def count_objects(self):
        """The complete objects of the run, with the base parts and member objects they hold:
        3 objects (with 3 base parts); '' where there are none."""
        kinds = [obj["role"]["kind"] for obj in self.objects]
        whole = sum(kind not in PARTS for kind in kinds)
        if not whole:
            return ""
        parts = [self.count(kinds.count(kind), kind) for kind in PARTS if kind in kinds]
        objects = self.count(whole, "object")
        return fill(self.w["count_parts"], objects=objects, parts=self.w["count_parts_join"].join(parts)) \
            if parts else objects

    # ------------------------------------------------------------ events

    @staticmethod
    def act_key(event):
        """The event's kind, told apart from a move."""
        if event["move"]:
            return {"copy_constructor": "move_constructor", "assignment": "move_assignment"}.get(
                event["kind"], event["kind"])
        return event["kind"]

    def occasion(self, e, after_by=False, own=False):
        """Why the event happened: at the closing brace of its block (line 40), ...

        after_by: the sentence has just named the function that ran ("constructed by F"); own: the
        sentence is about the line's writer, the function that ran.
        """
        event = self.events[e]
        role = self.objects[event["object"]]["role"]
        values = {"line": self.line_link(event["line"]), "caller": self.function(event["caller"]),
                  "callee": self.function(role.get("function")), "name": self.name(event["object"]),
                  "main": code(self.w["main"]), "new": code("new"), "delete": code("delete"), "return": code("return"),
                  "library": self.library(event.get("library")),
                  "exception": self.exception(event),
                  "local": event.get("local") and code(event["local"])}
        values.update(self.handler(event), **self.undefined(event))
        exited = self.trace.get("exit")
        if exited:
            values.update(exit=code("std::" + exited["how"]), exit_line=exited["line"])
        parent = event["parent"]
        if parent is not None:
            owner = self.events[parent]
            values.update(parent_function=self.function(owner["function"]), parent_object=self.name(owner["object"]),
                          parent_member=self.w["member_noun"][self.act_key(owner)],
                          parent_generated=self.w["generated_adjective"] if owner["implicit"] else "")
        occasion = event["occasion"]
        stage = f"{occasion}.after_by.{self.stage(self.events[parent])}" if after_by and parent is not None else None
        keys = ["owner.exit" if occasion == "owner" and self.ends_with_program(e) else None,
                f"{occasion}.own.{self.stage(self.events[parent])}" if own and parent is not None else None,
                f"{occasion}.undefined" if event.get("undefined") else None,
                f"{occasion}.{event['effect']}" if event["effect"] else None,
                f"{occasion}.local" if event.get("local") else None,
                f"{occasion}.{event['kind']}" if occasion == "return" else None, f"{occasion}.{role['kind']}",
                f"{occasion}.handled" if values.get("handler") else None,
                f"{occasion}.called" if values.get("exit") else None,
                f"{occasion}.{event['phase']}", stage, f"{occasion}.after_by" if after_by else None, occasion,
                occasion + ".bare"]
        return choose(self.w["occasion"], [k for k in keys if k], **values)

    def thrown(self, t):
        """An exception by its object, or by its type and where it was thrown: the int thrown at line 20."""
        throw = self.trace["throws"][t]
        if throw["object"] is not None:
            return self.name(throw["object"])
        first = throw
        while first.get("rethrow_of") is not None:
            first = self.trace["throws"][first["rethrow_of"]]
        kind = "rethrown_value" if first is not throw else "thrown_value"
        return fill(self.w[kind], type=throw["type"] and code(throw["type"]), line=first["line"], again=throw["line"])

    def exception(self, event):
        """The exception an unwinding event happens for, or None."""
        if event.get("exception") is not None:
            return self.name(event["exception"])
        return self.thrown(event["thrown"]) if event.get("thrown") is not None else None

    def handler(self, event):
        """The handler that caught the exception an event happens for: {handler, handler_line}, or {}."""
        caught = self.trace["throws"][event["thrown"]]["caught"] if event.get("thrown") is not None else None
        return {"handler": self.function(caught["function"]), "handler_line": caught["line"]} if caught else {}

    def undefined(self, event):
        """The words of a delete through a base whose destructor is not virtual, or {}."""
        found = event.get("undefined")
        if not found:
            return {}
        whole = self.objects[found["object"]]
        return {"static": code(found["static_class"] + "*"), "base": code(found["static_class"]),
                "dynamic": code(whole["class"]), "virtual": code("virtual"),
                "skipped": self.w["skipped_join"].join(self.destructor_named(f, "skipped_named")
                                                       for f in found["skipped"])}

    def destructor_named(self, f, table="destructor_named"):
        """A destructor that does not run: its destructor X::~X() (line 30), or the compiler's."""
        if f is None:
            return self.w[table]["bare"]
        function = self.functions[f]
        how = "implicit" if function["implicit"] else "written"
        return choose(self.w[table], [how, how + ".bare", "bare"], function=self.function(f), line=function["line"])

    def outcome(self, e):
        """What became of a construction that an exception left; else ''."""
        event = self.events[e]
        if event.get("threw") is None:
            return ""
        no_end = self.objects[event["object"]].get("no_end") or {}
        return fill(self.w["threw"], exception=self.thrown(event["threw"]),
                    destructor=self.destructor_named(no_end.get("destructor"))) or ""

    def end_cell(self, o):
        """How an object's life ended, for the table of objects; why it never did, where it did not."""
        obj = self.objects[o]
        no_end = obj.get("no_end")
        if obj["destroyed"] is not None or not no_end:
            return self.event_cell(obj["destroyed"])
        return plain(fill(self.w["no_end"][no_end["why"]], line=no_end["line"],
                          static=no_end.get("static") and code(no_end["static"] + "*"), virtual=code("virtual"),
                          delete=code("delete"), exit=code("std::exit"), quick_exit=code("std::quick_exit"),
                          destructor=self.destructor_named(no_end.get("destructor"))) or self.w["alive"])


    @staticmethod
    def stage(event):
        """Whether an event builds its object or ends it (an assignment neither)."""
        return {"destructor": "destruction", "assignment": None}.get(event["kind"], "construction")

    def names_function(self, e):
        """Whether a sentence names the special member that ran: every event of one, but a trivial end
        at exit (nothing is registered for it)."""
        event = self.events[e]
        if event["function"] is None or not event["trivial"]:
            return event["function"] is not None
        return event["effect"] in ("indeterminate", "no_code", "member_copy", "zero_filled") \
            and not self.ends_with_program(e)

    def ends_with_program(self, e):
        """Whether an end runs nothing registered at exit: a static's trivial end after main, and its
        parts', whose storage simply ends with the program's."""
        event = self.events[e]
        while event["occasion"] == "owner" and event["trivial"] and event["parent"] is not None:
            event = self.events[event["parent"]]
        return event["kind"] == "destructor" and event["trivial"] and event["occasion"] == "exit"

    def effect(self, e, after_by=False):
        """What an event where no code runs means, after a colon; else '' (after_by: the sentence has
        said "by F, where no code runs", which says the whole of some effects and a part of others)."""
        event = self.events[e]
        effect = event["effect"]
        if not effect or (after_by and effect in self.w["said_by"]):
            return ""
        return self.w["effect_wrap"].format(effect=self.effect_text(e, after_by))

    def effect_text(self, e, after_by=False):
        """The words of a trivial event's effect (None for an event where code runs)."""
        event = self.events[e]
        effect = event["effect"]
        if not effect:
            return None
        occasion = "exit" if self.ends_with_program(e) else event["occasion"]
        keys = [f"{effect}.{event['kind']}.{occasion}", f"{effect}.{event['kind']}", effect]
        return choose(self.w["effect"], [f"{effect}.after_by"] * after_by + keys)

    def parts(self, e):
        """The base parts and members an object's construction built before it was complete, or its
        destruction ended after its body: ', its MyClass part built first'; '' for none."""
        words, event = self.w["parts"], self.events[e]
        stage = self.stage(event)
        if stage is None or not self.parts_of.get(e) or event["effect"] == "zero_filled" or self.ends_with_program(e):
            return ""   # a static's storage is zero-filled, and ends, whole
        names = []
        for p in self.parts_of[e]:
            obj = self.objects[self.events[p]["object"]]
            member = obj["role"].get("member")
            names.append(fill(words[obj["role"]["kind"]], member=member and code(member), **{"class": code(obj["class"])}))
        return words[stage].format(parts=words["join"].join(n for n in names if n))

    def spaced(self, occasion, after_clause):
        """The occasion as it follows the words before it (after_clause: a clause of its own, "where no
        code runs")."""
        if occasion[:1] in ",:":
            return occasion
        return self.w["space.after_by" if after_clause and occasion else "space"] + occasion

    def event_parts(self, e, with_by=True):
        """The pieces a sentence about an event is made of (with_by: one that names the function that ran)."""
        event = self.events[e]
        source = event["source"]
        said = "by" if not event["trivial"] else "by.member_copy" if event["effect"] == "member_copy" else "by.trivial"
        named = with_by and self.names_function(e)
        function = self.generated(event["function"])
        by = fill(self.w[said], function=function) if named else ""
        called = named and said != "by.member_copy"   # a trivial copy calls nothing, nor is it called
        occasion = self.occasion(e, after_by=called or not with_by, own=not with_by)
        act = self.act_key(event)
        said_from = choose(self.w, [f"from.{event['occasion']}.{act}", f"from.{act}", "from"], source=self.name(source))
        acts = [act + ".threw", act] if event.get("threw") is not None else [act]
        return {"act": choose(self.w["act"], acts), "act_noun": self.w["act_noun"][act], "kind": act,
                "from": said_from if source is not None else "", "name": self.short_subject(e),
                "by": by, "occasion": self.spaced(occasion, named and event["trivial"]),
                "effect": self.effect(e, after_by=named and said == "by.trivial") + self.outcome(e),
                "parts": self.parts(e), "function": function, "object": self.subject(e)}

    def subject(self, e):
        """The object of an event, by the name that reaches it then where its own name does not:
        `*doomed`, the Node first named `*list.head`."""
        event = self.events[e]
        return self.renamed(event["object"], event["name"]) if event.get("name") else self.building(e)

    def short_subject(self, e):
        """The object of an event by its name alone, where a sentence has said what it is: `first`; a base
        part by its role, an object a new-expression builds by that expression."""
        event = self.events[e]
        if event.get("name"):
            return code(event["name"])
        if self.objects[event["object"]]["role"]["kind"] == "base" or \
                (event.get("expression") and event["kind"] != "destructor"):
            return self.building(e)
        return self.name(event["object"])

    def renamed(self, o, name):
        """An object by another name than its own, which reaches it at that moment."""
        return fill(self.w["renamed"], name=code(name), first=self.name(o), **{"class": code(self.objects[o]["class"])})

    def event(self, e):
        """A whole sentence about an event: `first`, local of `main()`, destroyed ..."""
        parts = self.event_parts(e)
        return choose(self.w, ["event." + parts["kind"], "event"], subject=parts["object"],
                      **{k: v for k, v in parts.items() if k != "object"})

    def event_cell(self, e):
        """What an event did, without its subject (for the table of objects)."""
        if e is None:
            return self.w["alive"]
        parts = self.event_parts(e)
        return self.w["cell"].format(**parts).strip()

    def mark_title(self, e):
        """The tooltip of an event's mark in a lane."""
        return plain(self.event(e))

    # ------------------------------------------------------------ calls and lines

    def working_on(self, c, obj):
        """The object call c works on and the copies its parameters are, as the clause before its name."""
        copies = self.copies(c)
        return self.designated(self.calls[c], obj, then=bool(copies)) + copies

    def designated(self, call, obj, then=False):
        """The object a frame works on: for `tanaka`; where `p` points to `jugyoin[1]`. then: the clause
        goes on to the copies of the call's parameters (a language may join the two otherwise)."""
        if obj is None:
            return ""
        via = call.get("via") or {}
        how = via.get("how", "object")
        parameter = via.get("parameter")
        made = call.get("event")
        if call.get("name"):
            named = self.renamed(obj, call["name"])
        else:
            named = self.building(made) if made is not None and self.events[made]["object"] == obj else self.object(obj)
        keys = [how, how + ".bare"]
        return choose(self.w["via"], [key + ".then" for key in keys] * then + keys, object=named,
                      parameter=parameter and code(parameter))

    def frame(self, frame):
        """A frame: `Maru::Draw() const` (line 14) for `maru`, local of `main()`."""
        call = self.calls[frame["call"]]
        return fill(self.w["line"]["writer"], function=self.generated(frame["function"]), line=self.line_link(frame["line"]),
                    object=self.working_on(frame["call"], frame["object"]),
                    dispatch=self.dispatch(call))

    def copies(self, c):
        """The by-value parameters of a call that are copies (or moves) of an object: ', where `j` is a
        copy of `tanaka`'; '' for none. A parameter of the call is one of its function that began before
        the call and ended after it had begun."""
        said = []
        for obj in self.parameters_of.get(self.calls[c]["function"], []):
            event = self.events[obj["constructed"]]
            if event["at_call"] <= c < self.events[obj["destroyed"]]["at_call"] and not self.later_copy(obj, c):
                said.append(fill(self.w["via"]["move" if event["move"] else "copy"], parameter=code(obj["name"]),
                                 object=self.object(event["source"])))
        return "".join(said)

    def later_copy(self, obj, c):
        """Whether another parameter of that name began after obj and before call c (a recursion's)."""
        made = self.events[obj["constructed"]]["at_call"]
        return any(o is not obj and o["name"] == obj["name"] and made < self.events[o["constructed"]]["at_call"] <= c
                   for o in self.parameters_of[obj["role"].get("function")])

    def dispatch(self, call):
        """How a virtual call chose its function: through which pointer, of which static type, on an
        object of which dynamic type; '' for any other call."""
        found = call.get("dispatch")
        if not found or call["object"] is None:
            return ""
        through = found.get("through")
        pointer = code(cell_name(self.trace["storage"], through)) if through is not None and self.trace.get("storage") else None
        kind = code(found["class"] + ("*" if found["arrow"] else "&"))
        return choose(self.w["line"], ["virtual", "virtual.bare"], pointer=pointer, type=kind,
                      dynamic=code(self.objects[call["object"]]["class"]))

    def chain(self, frames):
        """The callers of a piece, innermost first."""
        return self.w["line"]["chain_join"].join(self.frame(f) for f in frames)

    def writer(self, piece):
        """Who wrote a piece: {writer: the innermost frame, event: the event it was part of ('' for none)}."""
        words, frames = self.w["line"], piece["calls"]
        text = self.frame(frames[0])
        if piece["event"] is None:
            return {"writer": text, "event": ""}
        event = self.events[piece["event"]]
        if event["call"] == frames[0]["call"]:
            parts = self.event_parts(piece["event"], with_by=False)
            own = "own_event.owner" if event["occasion"] == "owner" else "own_event"
            return {"writer": text, "event": choose(words, [f"{own}.{parts['kind']}", own], **parts)}
        parts = self.event_parts(piece["event"])
        return {"writer": text, "event": choose(words, ["during", "during.bare"], **parts)}

    def phase(self, phase):
        """' before `main` started' for a line outside main, else ''; after main, once the program
        called std::exit, that call instead of main's return."""
        exited = self.trace.get("exit")
        if phase == "after_main" and exited:
            return self.w["space"] + fill(self.w["phase"]["after_exit"], exit=code("std::" + exited["how"]),
                                          line=exited["line"])
        text = self.w["phase"].get(phase)
        return self.w["space"] + text.format(main=code(self.w["main"])) if text else ""

    def phase_tag(self, phase):
        """The tag of a line written outside main ("before main"), or None."""
        if phase == "after_main" and self.trace.get("exit"):
            return self.w["phase_tag"]["after_exit"].format(exit=self.trace["exit"]["how"])
        return self.w["phase_tag"].get(phase)

    def line(self, i):
        """HTML: who wrote output line i, for which object, on which occasion, and undefined behaviour
        that memcheck saw at a statement that wrote it."""
        line = self.trace["lines"][i]
        key = json.dumps([line["phase"], line["pieces"]], sort_keys=True)
        if key not in self.said_of_line:
            self.said_of_line[key] = self.writers_of(i) + "".join(
                f'<p class="undefined">{self.undefined_sentence(u)}</p>' for u in self.undefined_at(i))
        return self.said_of_line[key]

    def writers_of(self, i):
        """HTML: who wrote output line i, for which object, on which occasion."""
        line, words = self.trace["lines"][i], self.w["line"]
        phase = self.phase(line["phase"])
        pieces = writers(line["pieces"])
        if not any(p["calls"] for p in pieces):
            return f'<p class="who">{words["outside"].format(phase=phase)}</p>'
        if len(pieces) == 1:
            piece = pieces[0]
            out = f'<p class="who">{words["written"].format(phase=phase, **self.writer(piece))}</p>'
            if len(piece["calls"]) > 1:
                out += f'<p class="chain">{words["callers"].format(chain=self.chain(piece["calls"][1:]))}</p>'
            return out
        items = "".join(f"<li>{self.piece(p)}</li>" for p in pieces)
        head = words["pieces"].format(phase=phase, count=len(pieces))
        return f'<p class="who">{head}</p><ol class="pieces">{items}</ol>'

    def folded(self, period, times):
        """HTML: what a folded run of rows stands for."""
        return self.w["folded"].format(rows=period, times=times, folded=period * times)

    def folded_lines(self, period, times, first, last):
        """HTML: what a folded run of rows with output lines among them stands for; first and last: the
        first and the last output line folded."""
        return self.w["folded_lines"].format(rows=self.count(period, "row"), times=times,
                                             folded=self.count(period * times, "row"), first=first + 1, last=last + 1)

    def undefined_at(self, i):
        """Where memcheck saw undefined behaviour at a statement that wrote a piece of output line i."""
        written = {(p["calls"][0]["call"], p["calls"][0]["line"]) for p in self.trace["lines"][i]["pieces"]
                   if p["calls"]}
        return [u for u in self.trace.get("undefined", [])
                if u["calls"] and (u["calls"][0]["call"], u["calls"][0]["line"]) in written]

    def undefined_sentence(self, found):
        """HTML: the undefined behaviour memcheck saw at one statement."""
        writer = self.frame(found["calls"][0]) if found["calls"] else None
        words = self.w["undefined"]
        return choose(words, [found["kind"] or "unknown", "unknown"], writer=writer)

    def undefined_notes(self):
        """HTML: every statement where memcheck saw undefined behaviour, and whether the run on its own
        printed otherwise; '' for a run without."""
        ui, count = UI[self.lang()], len(self.trace["lines"])
        out = ""
        for found in self.trace.get("undefined") or []:
            where = ui["row_ref"].format(n=found["line"] + 1) if found["line"] < count else ui["row_ref_end"]
            out += f'<p class="undefined">{where}{self.w["space"]}{self.undefined_sentence(found)}</p>'
        if self.trace.get("plain_differs"):
            out += f'<p>{self.w["undefined"]["plain_differs"]}</p>'
        return out

    def input_notes(self):
        """HTML: the standard input given and what each statement read of it; '' for a run that read none
        and had none."""
        given = self.trace.get("input")
        if not given or not (given["given"] or given["reads"]):
            return ""
        words = self.w["input"]
        out = (words["given"].format(count=len(given["bytes"]) // 2, text=shown_input(given["text"]))
               if given["given"] else words["none"])
        items = "".join(f"<li>{self.read(r)}</li>" for r in given["reads"])
        return f'<p>{out}</p>' + (f'<p>{words["reads"]}</p><ol class="reads">{items}</ol>' if items else "")

    def read(self, r):
        """One statement's read of the standard input."""
        words = self.w["input"]
        writer = self.frame(r["calls"][0]) if r["calls"] else None
        key = "read" if r["text"] else "end"
        said = choose(words, [key, key + ".bare"], writer=writer, text=shown_input(r["text"]))
        return said + (words["before"].format(n=r["line"] + 1) if r["line"] < len(self.trace["lines"]) else "")

    def piece(self, piece):
        """One writer of a line written by several."""
        words = self.w["line"]
        text = piece["text"].rstrip("\n")
        shown = code(text) if text else words["line_feed"]
        if not piece["calls"]:
            return shown
        out = words["piece"].format(text=shown, **self.writer(piece))
        if len(piece["calls"]) > 1:
            out += f'<span class="chain">{words["piece_callers"].format(chain=self.chain(piece["calls"][1:]))}</span>'
        return out

    def call(self, c):
        """A sentence about a call that wrote nothing."""
        call = self.calls[c]
        caller = self.calls[call["parent"]]["function"] if call["parent"] is not None else None
        values = {"function": self.generated(call["function"]), "caller": self.function(caller),
                  "line": self.line_link(call["line"]), "object": self.working_on(c, call["object"])}
        return choose(self.w, ["call", "call.bare"], **values)


def shown_input(text):
    """Input as HTML, its line feeds written as C++ writes them."""
    return code(text.replace("\n", "\\n"))


def writers(pieces):
    """The pieces of a line, those next to each other with the same writer joined."""
    joined = []
    for piece in pieces:
        key = [(f["call"], f["line"]) for f in piece["calls"]], piece["event"]
        if joined and joined[-1][0] == key:
            joined[-1][1]["text"] += piece["text"]
        else:
            joined.append((key, dict(piece)))
    return [piece for _key, piece in joined]


def template_table():
    """Every Japanese template beside its English, as a Markdown table (a key only Japanese has beside
    the shared key it is a variant of), for a reader of both languages to check in one place."""
    def flat(x, at=()):
        if isinstance(x, dict):
            for k, v in x.items():
                yield from flat(v, at + (str(k),))
        elif isinstance(x, (list, tuple)):
            for i, v in enumerate(x):
                yield from flat(v, at + (str(i),))
        elif isinstance(x, str):
            yield at, x
    english = dict(flat(EN))
    rows = ["| key | English | Japanese |", "|---|---|---|"]
    for key, text in flat(JA):
        base = english.get(key, english.get(key[:-1] + (key[-1].split(".")[0],), ""))
        rows.append("| `%s` | %s | %s |" % (".".join(key), base.replace("|", "\\|"), text.replace("|", "\\|")))
    return "\n".join(rows)


if __name__ == "__main__":
    print(template_table())
