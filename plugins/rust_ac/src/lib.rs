//! The aho-corasick crate (the field's most used library implementation of
//! Aho-Corasick) as a Velmark matcher plugin, named "RustAC", so that every
//! run that names it has a second reference beside Hyperscan.
//!
//! Reports: every occurrence (the crate's overlapping search under its
//! standard match semantics), by start offset, in the order the automaton
//! meets their ends (declared as no order). Accepts: any set of keywords of
//! 1 byte or more (the empty set reports nothing). Memory figure: the
//! automaton's heap bytes as the crate counts them. The crate picks its own
//! representation (NFA or DFA, with its prefilter) for the set.

use aho_corasick::{AhoCorasick, AhoCorasickBuilder, MatchKind};
use std::os::raw::{c_char, c_int, c_void};

type MatchFn = unsafe extern "C" fn(*mut c_void, u32, u64) -> c_int;

#[repr(C)]
pub struct VelmarkPlugin {
    api_version: u32,
    struct_size: u32,
    name: *const c_char,
    description: *const c_char,
    reports: u32,
    coverage: u32,
    order: u32,
    min_key_len: u32,
    max_key_len: u32,
    accepts_empty_set: u32,
    init: unsafe extern "C" fn(*const *const u8, *const u32, u32, *mut *mut c_void, *mut u64, *mut c_char, usize) -> c_int,
    scan: unsafe extern "C" fn(*mut c_void, *const u8, usize, MatchFn, *mut c_void) -> c_int,
    free_state: unsafe extern "C" fn(*mut c_void),
}

// The descriptor is read-only and its pointers point at static strings.
unsafe impl Sync for VelmarkPlugin {}

fn write_error(error: *mut c_char, size: usize, text: &str) {
    if error.is_null() || size == 0 {
        return;
    }
    let n = text.len().min(size - 1);
    unsafe {
        std::ptr::copy_nonoverlapping(text.as_ptr(), error as *mut u8, n);
        *error.add(n) = 0;
    }
}

unsafe extern "C" fn rac_init(
    keys: *const *const u8,
    lengths: *const u32,
    count: u32,
    state: *mut *mut c_void,
    memory: *mut u64,
    error: *mut c_char,
    error_size: usize,
) -> c_int {
    let mut patterns: Vec<&[u8]> = Vec::with_capacity(count as usize);
    for i in 0..count as usize {
        let key = *keys.add(i);
        let len = *lengths.add(i) as usize;
        patterns.push(if len == 0 { &[] } else { std::slice::from_raw_parts(key, len) });
    }
    let built = std::panic::catch_unwind(|| {
        AhoCorasickBuilder::new()
            .auto_configure(&patterns)
            .match_kind(MatchKind::Standard)
            .build(&patterns)
    });
    match built {
        Ok(ac) => {
            *memory = ac.heap_bytes() as u64;
            *state = Box::into_raw(Box::new(ac)) as *mut c_void;
            0
        }
        Err(_) => {
            write_error(error, error_size, "the aho-corasick crate could not build the automaton");
            1
        }
    }
}

unsafe extern "C" fn rac_scan(
    state: *mut c_void,
    text: *const u8,
    length: usize,
    on_match: MatchFn,
    user: *mut c_void,
) -> c_int {
    let ac = &*(state as *const AhoCorasick);
    let haystack: &[u8] = if length == 0 { &[] } else { std::slice::from_raw_parts(text, length) };
    for m in ac.find_overlapping_iter(haystack) {
        if on_match(user, m.pattern() as u32, m.start() as u64) < 0 {
            break;
        }
    }
    0
}

unsafe extern "C" fn rac_free(state: *mut c_void) {
    if !state.is_null() {
        drop(Box::from_raw(state as *mut AhoCorasick));
    }
}

static PLUGIN: VelmarkPlugin = VelmarkPlugin {
    api_version: 1,
    struct_size: std::mem::size_of::<VelmarkPlugin>() as u32,
    name: b"RustAC\0".as_ptr() as *const c_char,
    description: b"the aho-corasick crate, overlapping standard search\0".as_ptr() as *const c_char,
    reports: 0,   // start offsets
    coverage: 0,  // every occurrence
    order: 0,     // none declared
    min_key_len: 1,
    max_key_len: 0,
    accepts_empty_set: 1,
    init: rac_init,
    scan: rac_scan,
    free_state: rac_free,
};

#[no_mangle]
pub extern "C" fn velmark_plugin_descriptor() -> *const VelmarkPlugin {
    &PLUGIN
}
